// The plotting layer on the X window: opening by device choice (batch, the
// user's answer, no server), page and panel sizes, the colour table sent at
// every page, attribute bundles and shapes.
#include "x11_draw_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/flag.h"
#include "core/resrc.h"
#include "core/system.h"
#include "zevgks.h"

using namespace draw_fixture;

namespace {

// What one run of the helper left behind. The status stays -1 when the pipes could not be made,
// and is also -1 when the helper was ended by a signal instead of exiting.
struct HelperRun {
    int status = -1;
    std::string out, err;
};

// Collects everything up to end of file and closes the descriptor. End of file comes only once no
// process holds the write end, so the caller must have closed its own copy first.
std::string read_all(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the helper as a separate process because the outcome under test is an exit status and the
// exact text on each stream. Stderr is read to its end before stdout, so the helper's stdout has
// to fit into the pipe's buffer until then.
HelperRun run_helper(const char *display)
{
    const std::string path = std::string(ZEV_HELPER_DIR) + "/gph_setup_helper";
    int out[2], err[2];
    HelperRun r;
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // Set after the fork, so the DISPLAY of the test process itself stays as it was for the
        // tests that follow.
        setenv("DISPLAY", display, 1);
        execl(path.c_str(), path.c_str(), nullptr);
        // Reached only when execl fails. _exit leaves the stdio buffers and exit handlers copied
        // from the test process alone, and 127 then shows up as the status.
        _exit(127);
    }
    // Without closing these copies the reads below would never see end of file, as the parent
    // itself would still hold the write ends.
    close(out[1]);
    close(err[1]);
    r.err = read_all(err[0]);
    r.out = read_all(out[0]);
    int status = 0;
    // Waiting comes after the reads: a helper blocked on a full pipe would otherwise never exit.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The plotting layer opened with the test's colour table.
class Plotting : public DrawWindow {
protected:
    std::filesystem::path dir;
    // Both are filled in by GPH_setup through open_plot.
    Gint ws = 0;
    Gws_type type = 0;

    // Stands in for the base class's SetUp and opens nothing, so that a test can still change the
    // window size or the batch flag before it calls open_plot.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dir = std::filesystem::temp_directory_path() / ("gph_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The order of the lines gives the indices the tests use: black 0, white 1, red 2, green
        // 3, blue 4.
        std::ofstream(dir / "zev.clr") << "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nEND\n";
        RES_reset();
        RES_put("file_path", dir.c_str());
        CLR_reset();
        gks_ws_reset();
        GPH_clear_state();
        MESS_reset();
        captured().clear();
        traced().clear();
        MESS_set_writer(capture);
        FLAG_reset(MISSING);
        // Batch mode keeps the setup from asking for a device; the interactive test switches it
        // off again.
        FLAG_set_batch(1);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        // Some tests end the plotting themselves, so it is closed here only if it is still open.
        if (gchk_graphics()) GPH_end(1);
        MESS_set_writer(nullptr);
        ZEV_set_prompt_input(nullptr);
        FLAG_set_batch(0);
        std::filesystem::remove_all(dir);
    }
    // The margins go in as widths and come back as the limits of the panel. The trace starts after
    // the setup, so traced() holds only what the test itself draws.
    void open_plot(float aspect, Glim *margins)
    {
        GPH_setup(&ws, &type, aspect, margins);
        ASSERT_EQ(gchk_graphics(), 1);
        gset_trace(record);
    }
};

}  // namespace

TEST(PlottingProcess, NoServerEndsWithStatusFour)
{
    HelperRun r = run_helper(":987");
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gopen_ws: unable to connect to display\nGPH_begin: Error opening workstation\n");
}

TEST(PlottingProcess, BatchWithoutDeviceUsesTheWindow)
{
    const char *display = std::getenv("DISPLAY");
    if (!display) GTEST_SKIP() << "no X server (DISPLAY unset)";
    HelperRun r = run_helper(display);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "open 1\n");
}

TEST_F(Plotting, PageAndPanelOfTheDefaultWindow)
{
    Glim margins = {0, 0, 0, 0};
    open_plot(0, &margins);
    EXPECT_EQ(type, GWS_X11);
    EXPECT_EQ(ws, 1);
    float xvp, yvp;
    EXPECT_EQ(ginq_maxview(GWS_X11, &xvp, &yvp), 0);
    EXPECT_FLOAT_EQ(xvp, 1);
    // The page height is counted in pixel steps, not pixels: 640 x 512 pixels give 511 / 639,
    // slightly less than 0.8.
    EXPECT_FLOAT_EQ(yvp, 511.0f / 639.0f);
    EXPECT_FLOAT_EQ(GPH_get_vert_win_size(), 511.0f / 639.0f);
    // Aspect 0: the whole plot area, so the panel is the page.
    EXPECT_FLOAT_EQ(margins.x_max, 1);
    EXPECT_FLOAT_EQ(margins.y_max, 511.0f / 639.0f);
    Glim win;
    GPH_get_win(1, &win);
    EXPECT_FLOAT_EQ(win.y_max, 511.0f / 639.0f);
    // The colour table went to the workstation; the window's title is the
    // program's name.
    float r, g, b;
    gget_color_rgb(2, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 0);
    // The END line at the end of the file counts as a sixth (unnamed) entry.
    EXPECT_EQ(CLR_get_num(), 6);
    EXPECT_NE(gget_color_ind(5), -1);
    EXPECT_EQ(gget_color_ind(6), -1);
    EXPECT_EQ(CLR_get_num_fill(), 0);  // not named by "color_table"
    // The hold loop runs until the end message another program would send:
    // sent from a connection of our own once the loop waits.
    const Window top = gget_root_window();
    // The window id is captured by value and the thread opens its own connection, so it shares no
    // Xlib state with the waiting loop.
    std::thread sender([top] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Display *other = XOpenDisplay(nullptr);
        if (!other) return;
        XEvent end{};
        end.xclient.type = ClientMessage;
        end.xclient.display = other;
        end.xclient.window = top;
        end.xclient.message_type = 62;
        end.xclient.format = 8;
        end.xclient.data.b[0] = 9;
        XSendEvent(other, top, True, 0, &end);
        XSync(other, False);
        XCloseDisplay(other);
    });
    EXPECT_EQ(GPH_hold(ws), 0);
    // Joined before GPH_end, so the window still exists while the message is being sent.
    sender.join();
    GPH_end(ws);
    EXPECT_EQ(gchk_graphics(), 0);
    // In a batch run the device choice outlives GPH_end; the interactive test expects it to be
    // cleared.
    EXPECT_EQ(FLAG_get(FLAG_DEVICE), 1);
}

TEST_F(Plotting, PanelInsideMarginsOnAOneByPointEightPage)
{
    // 641 x 513 pixels make the page exactly 512 / 640 = 0.8 high. Margins of 0.1 leave an area of
    // 0.8 x 0.6; aspect 2 keeps the width and needs a height of 0.4, centred from 0.2 to 0.6.
    gset_win_size(641, 513);
    Glim margins = {0.1f, 0.1f, 0.1f, 0.1f};
    open_plot(2, &margins);
    EXPECT_NEAR(margins.x_min, 0.1f, 1e-6);
    EXPECT_NEAR(margins.x_max, 0.9f, 1e-6);
    EXPECT_NEAR(margins.y_min, 0.2f, 1e-6);
    EXPECT_NEAR(margins.y_max, 0.6f, 1e-6);
    Glim vp, win;
    // Transformations 2 and 3 must both carry the panel.
    for (int t : {2, 3}) {
        GPH_get_view(t, &vp);
        GPH_get_win(t, &win);
        EXPECT_NEAR(vp.y_min, 0.2f, 1e-6) << t;
        EXPECT_NEAR(win.x_max, 0.9f, 1e-6) << t;
    }
    // Aspect 0 fits the whole plot area's aspect, not the margins'.
    GPH_set_view_size(0.5f, 1, 0, 0);
    // A fresh set of widths is needed, since GPH_setup has overwritten the first one with panel
    // limits.
    Glim m = {0.1f, 0.1f, 0.1f, 0.1f};
    GPH_panel(&ws, &type, 0, &m);
    // Area [0.05, 0.45] x [0.08, 0.72]; aspect 0.5 x 0.8 keeps the width.
    EXPECT_NEAR(m.x_min, 0.05f, 1e-6);
    EXPECT_NEAR(m.x_max, 0.45f, 1e-6);
    // Width 0.4 divided by the aspect 0.625 gives 0.64, which just fills the area's height.
    EXPECT_NEAR(m.y_max - m.y_min, 0.64f, 1e-5);
    Glim size;
    GPH_get_view_size(&size);
    EXPECT_NEAR(size.x_max, 0.5f, 1e-6);
    EXPECT_NEAR(size.y_max, 0.8f, 1e-6);
}

TEST_F(Plotting, InteractiveRunAsksForTheDevice)
{
    FLAG_set_batch(0);
    FILE *answers = std::tmpfile();
    std::fputs("d\n", answers);
    // Writing left the position at the end of the file, where the prompt would find no answer.
    std::rewind(answers);
    ZEV_set_prompt_input(answers);
    Glim margins = {0, 0, 0, 0};
    open_plot(1, &margins);
    EXPECT_NE(captured().find("Display (D) or Postscript (P): "), std::string::npos);
    EXPECT_EQ(type, GWS_X11);
    EXPECT_EQ(FLAG_get(FLAG_DEVICE), 1);
    GPH_end(ws);
    EXPECT_EQ(FLAG_get(FLAG_DEVICE), 0);  // asked again next time
    // The prompt must let go of the file before it is closed.
    ZEV_set_prompt_input(nullptr);
    std::fclose(answers);

    // The device question of GPH_device_prompt.
    answers = std::tmpfile();
    std::fputs("Print\nx\n", answers);
    std::rewind(answers);
    ZEV_set_prompt_input(answers);
    int t = 0;
    GPH_device_prompt(&t);
    EXPECT_EQ(t, GWS_PS);
    t = 0;
    GPH_device_prompt(&t);
    EXPECT_EQ(t, GWS_X11);
    // Both answers are used up, so this call meets the end of the file and has to leave the value
    // as it was.
    t = 5;
    GPH_device_prompt(&t);
    EXPECT_EQ(t, 5);
    ZEV_set_prompt_input(nullptr);
    std::fclose(answers);
}

// Each bundle is checked through the workstation state it leaves behind, so later checks build on
// the values set by earlier ones.
TEST_F(Plotting, AttributeBundles)
{
    Glim margins = {0, 0, 0, 0};
    open_plot(1, &margins);
    GKS_ws &w = gks_ws();
    Gattribs a;
    ATTRIB_init(&a);
    ATTRIB_parse("red:wi=3:st=dsh", &a);
    GPH_line_attr(&a);
    EXPECT_EQ(w.line.line_color, 2u);
    EXPECT_EQ(w.line.line_width, 3);
    EXPECT_EQ(w.line.line_type, 2);
    // The background and the list end are never applied; print colours are.
    a.color = -1;
    GPH_line_attr(&a);
    EXPECT_EQ(w.line.line_color, 2u);
    // 503 here and 506 for the fill below both end up as index 1 on the window.
    a.color = 503;
    GPH_line_attr(&a);
    EXPECT_EQ(w.line.line_color, 1u);
    // No bundle at all restores the defaults, a line of type 1 and width 0.
    GPH_line_attr(nullptr);
    EXPECT_EQ(w.line.line_type, 1);
    EXPECT_EQ(w.line.line_width, 0);

    // Fill: pattern 0 is solid and leaves the pattern index alone.
    ATTRIB_init(&a);
    ATTRIB_parse("blue:fp=vln", &a);
    GPH_fill_attr(&a);
    EXPECT_EQ(w.fill.fill_color, 4);
    EXPECT_EQ(w.fill.fill_inter_style, GPAT);
    EXPECT_EQ(w.fill.fill_inter_index, 5);
    a.fill_pat = 0;
    GPH_fill_attr(&a);
    EXPECT_EQ(w.fill.fill_inter_style, GSOLID);
    EXPECT_EQ(w.fill.fill_inter_index, 5);
    a.color = 506;
    GPH_fill_attr(&a);
    EXPECT_EQ(w.fill.fill_color, 1);

    // Markers: the size from height x scale, else the scale when above 0.
    ATTRIB_init(&a);
    a.height = 2;
    GPH_mark_attr(&a, 3);
    EXPECT_EQ(w.marker.marker_height, 6);
    // With no height and a scale of 0 there is nothing to set, so the 6 from 2 x 3 stays; the
    // scale of 4 is then taken as the size itself.
    a.height = MISSING_F;
    GPH_mark_attr(&a, 0);
    EXPECT_EQ(w.marker.marker_height, 6);
    GPH_mark_attr(&a, 4);
    EXPECT_EQ(w.marker.marker_height, 4);

    // Text: the height always set; NULL gives -1.
    ATTRIB_init(&a);
    EXPECT_EQ(GPH_text_attr(&a, 1), 0);
    EXPECT_EQ(w.text.text_height, 1);
    EXPECT_EQ(w.text.text_space, 0.25f);
    a.height = 0.5f;
    a.font = 3;
    GPH_text_attr(&a, 0.1f);
    EXPECT_FLOAT_EQ(w.text.text_height, 0.05f);
    EXPECT_EQ(w.text.font_ind, 3);
    EXPECT_EQ(GPH_text_attr(nullptr, 1), -1);
    EXPECT_EQ(w.text.text_expan, 1);

    GPH_text_align(2, 3);
    int h, v;
    GPH_get_text_align(&h, &v);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 3);
    GPH_text_rotate(90);
    EXPECT_NEAR(w.text.upx, 1, 1e-6);
    EXPECT_NEAR(w.text.upy, 0, 1e-6);
    GPH_set_def_font("a_font_name_longer_than_nineteen");
    // NULL selects the default font, which moves the index from the 3 set above to 1.
    GPH_text_font(nullptr);
    EXPECT_EQ(w.text.font_ind, 1);
}

TEST_F(Plotting, ShapesAndText)
{
    Glim margins = {0, 0, 0, 0};
    open_plot(1, &margins);
    GPH_trans(0);
    // Redefines the table's last entry as yellow, a colour no other index has.
    GPH_set_color(5, 1, 1, 0);
    Gattribs a;
    ATTRIB_init(&a);
    a.color = 5;
    GPH_line_attr(&a);
    GPH_fill_attr(&a);
    GPH_line(0.1f, 0.1f, 0.9f, 0.1f);
    GPH_rect(0.2f, 0.2f, 0.4f, 0.4f);
    // The pixel checked at the end, (0.6, 0.65), lies inside this square but about 0.18 from the
    // circles' centre, so neither circle can have coloured it.
    GPH_frect(0.5f, 0.5f, 0.7f, 0.7f);
    GPH_circle(0.5f, 0.5f, 0.1f);
    GPH_fcircle(0.5f, 0.5f, 0.05f);
    GPH_mark(0.3f, 0.3f);
    GPH_printf(0.1f, 0.9f, "%s", std::string(150, 'x').c_str());
    Gpt p = {0.2f, 0.8f};
    GPH_pprintf(&p, "%d:%s", 7, std::string(80, 'y').c_str());
    GPH_pprint(&p, "plain");
    // The loop and the checks below index nine records, so a different number has to stop the test
    // here.
    ASSERT_EQ(traced().size(), 9u);
    // A rectangle is four corners plus the first one again; a circle is 36 steps of 10 degrees
    // plus the closing point.
    const std::pair<const char *, size_t> want[] = {{"gpolyline", 2}, {"gpolyline", 5}, {"gfill_area", 5},
                                                    {"gpolyline", 37}, {"gfill_area", 37}, {"gpolymarker", 1},
                                                    {"gtext", 1}, {"gtext", 1}, {"gtext", 1}};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(traced()[i].prim, want[i].first) << i;
        EXPECT_EQ(traced()[i].pts.size(), want[i].second) << i;
    }
    EXPECT_EQ(traced()[0].color, 5);
    EXPECT_EQ(traced()[6].text, std::string(99, 'x'));
    // The limit covers the whole formatted text: "7:" and 57 letters make 59 characters, while
    // GPH_printf above keeps 99.
    EXPECT_EQ(traced()[7].text, "7:" + std::string(57, 'y'));
    EXPECT_EQ(traced()[8].text, "plain");
    EXPECT_NEAR(traced()[3].pts[9].x, 0.5f, 1e-6);   // 90 degrees
    EXPECT_NEAR(traced()[3].pts[9].y, 0.6f, 1e-6);
    EXPECT_NEAR(traced()[3].pts[36].x, 0.6f, 1e-6);  // closed
    const auto &r = traced()[1].pts;
    EXPECT_EQ(r[2].x, 0.4f);
    EXPECT_EQ(r[3].y, 0.4f);
    EXPECT_EQ(r[4].x, r[0].x);
    // In the picture: the filled square in yellow.
    EXPECT_TRUE(is(static_cast<int>(xW_p(0.6f)), static_cast<int>(yW_p(0.65f)), 5));
}
