// core/mqueue: messages between the programs and a loop window, over a
// System V message queue (the default) or a TCP connection on 127.0.0.1.
// Loop window N uses the queue key, or the port, offset + N.  Every client
// send and receive is bounded by an alarm of the time-out.
#pragma once

// Settings; each returns 0.  Time-out in seconds (20 at start); the handler
// run when it expires (MQ_intrp when none); key and port offset (0);
// transport (0 message queue, 1 TCP).
int MQ_timeout(int val);
int MQ_timeout_func(void (*func)());
int MQ_offset(int ind);
int MQ_settype(int ind);
// Reads the list resource "parameter": "to<x>N" sets the time-out to N
// (to=30), "qtype=sock" / "qtype=mqueue" the transport.  0.
int MQ_params();
// Arms and cancels the time-out alarm.  0.
int MQ_enable_alarm();
int MQ_disable_alarm();
// The default time-out handler: "Queue not responding!!" and exit status 7.
void MQ_intrp();

// ---- client ----
// Finds loop window `num`: the queue id (queue), or 1 when connected (TCP);
// -1 when there is none; -2 for any other failure.
int MQ_open(int num);
// Asks for a connection; the connection id (3 to 21) or -1.
int MQ_connect(int msgqid);
// Sends a request text (printf rules, at most 118 characters) from
// connection `conn_id`; the send result.
int MQ_put(int msgqid, int conn_id, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Receives the next message for `conn_id` into `item` (at most 118
// characters and a NUL); its status, or -1 with `item` emptied.
int MQ_get(int msgqid, int conn_id, char *item);
// The first number from `ind` to ind+49 with no loop window, or -1.
int MQ_find(int ind);

// ---- server ----
// Creates the queue (owner read/write, failing when it exists) or the
// listening socket for window `num`: the queue id or 1; -1 on failure; -2
// for `num` -1.
int MQ_create(int num);
// Takes the next client message without waiting.  A connection request gets
// a connection id (replied on type 2; result 2, `*conn_id` the id); with no
// free slot nothing is replied and the result is -1 with `*conn_id` -1.
// Any other message: `*conn_id` its sender, `item` its text, result 1.  -1
// when nothing waits.
int MQ_sget(int msgqid, int *conn_id, char *item);
// Replies to connection `conn_id` with status `flag` (negative ends the
// connection); -1 for a connection not in use, else the send result.
int MQ_sput(int msgqid, int conn_id, int flag, const char *format, ...) __attribute__((format(printf, 4, 5)));
// Removes waiting messages of type `index` (queue: -1; TCP: 0).
int MQ_clear(int msgqid, int index);
// Removes the queue, or closes the sockets.  0.
int MQ_del(int msgqid);
