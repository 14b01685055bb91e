// Runs the input-file choice as the satellite display's start-up does, for
// tests that need a fresh process (exit statuses, the prompt on standard
// input, the listing command).
//   files_choose_main ACTION [batch] [type=T] [name=value ...]
// ACTION "get": FILE_get_file, then "chosen: <result> <name>".
// ACTION "seq": "get", then the file sequence from the file's date.
// ACTION "list": FILE_list_file only.
#include <cstdio>
#include <cstring>
#include <string>

#include "zev.h"

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    const std::string action = argv[1];
    std::string type = "sat_vis";
    for (int i = 2; i < argc; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        if (!std::strcmp(argv[i], "batch")) {
            FLAG_set_batch(1);
        } else if (!eq) {
            RES_put(argv[i], nullptr);
        } else if (!std::strncmp(argv[i], "type=", 5)) {
            type = eq + 1;
        } else {
            const std::string name(argv[i], static_cast<size_t>(eq - argv[i]));
            RES_put(name.c_str(), eq + 1);
        }
    }
    FILE_set_name(type.c_str());
    if (action == "list") return FILE_list_file();

    char file[FILE_NAME_LEN];
    const int found = FILE_get_file("Enter the satellite filename: ", file);
    std::printf("chosen: %d %s\n", found, file);
    if (action == "seq") {
        Date d;
        FILE_get_date(&d);
        FILE_first(&d);
        std::printf("num_file: %d\n", FILE_get_num_file());
        while (FILE_get_next(file)) std::printf("next: %s\n", file);
    }
    return 0;
}
