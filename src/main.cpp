#include "main.h"

#include "client.h"
#include "network.h"
#include "server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The game reads its data by names such as "gfx/one": it works from the first
// folder holding gfx/ of the current one, the executable's own, the data
// folder beside an installed executable's (a copy installed elsewhere than it
// was built for) and the one it was installed with.
void main_enter_data_folder() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory("gfx", error)) return;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    const fs::path executable_folder = error ? fs::path() : executable.parent_path();
    const fs::path installed_beside =
        executable_folder.empty() ? fs::path() : executable_folder / ".." / "share" / "skarvo";
    for (const fs::path& folder :
         {executable_folder, installed_beside, fs::path(SKARVO_DATA_FOLDER)}) {
        if (!folder.empty() && fs::is_directory(folder / "gfx", error)) {
            fs::current_path(folder, error);
            return;
        }
    }
}

}  // namespace

int main(int, char**) {
    // Diagnostics are read line by line by whoever watches the game.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    main_enter_data_folder();
    // Registered first, so it runs on every exit that follows.
    atexit(game_quit);
    network_setup();
    if (!client_setup()) return 1;
    client_run();
    return 0;
}

void game_quit() {
    client_quit();
    server_quit();
    network_quit();
}
