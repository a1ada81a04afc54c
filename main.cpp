// SPDX-License-Identifier: MIT
#include "engine/TaskCheck.h"
#include "platform/ModuleCheck.h"
#include "ui/WindowMain.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Qt aborts when the display it is handed is not there ("could not connect to display");
// told here in one line, before the window's module loads any Qt library.
bool displayMissing() {
    const std::string problem =
        DisplayProblem({std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                        std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR")});
    if (problem.empty())
        return false;
    std::cerr << problem << '\n';
    return true;
}

// The window lives in a module beside the program, opened only here, so that the
// command-line forms load no Qt library. A module that is missing or does not load is
// told on stderr, and the program ends with 1.
int runWindow(int argc, char* argv[], int form) {
    if (displayMissing())
        return 1;
    // Code is loaded only from the program's own folder: where that cannot be told, not from
    // the working folder, as the task file would be.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "ticklane: the window cannot open: the program's own folder is not known ("
                  << ec.message() << ")\n";
        return 1;
    }
    const std::string path = (program.parent_path() / TICKLANE_WINDOW_MODULE).string();
    // dlopen would fault on a module cut short (SIGBUS, no word) and wait for good on a
    // FIFO: such a module is told and refused first.
    if (const std::string fault = platform::ModulePathFault(path); !fault.empty()) {
        std::cerr << "ticklane: the window cannot open: " << path << ": " << fault << '\n';
        return 1;
    }
    // Bound lazily, as the linked program was: binding every symbol of Qt's libraries at
    // once costs the window's start-up about 20 ms. The module is linked with no symbol
    // left undefined, so nothing is missing later.
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        std::cerr << "ticklane: the window cannot open: " << (why ? why : path.c_str()) << '\n';
        return 1;
    }
    const auto entry =
        reinterpret_cast<TicklaneWindowMain>(dlsym(module, TICKLANE_WINDOW_MAIN_SYMBOL));
    if (entry == nullptr) {
        std::cerr << "ticklane: the window cannot open: " << path << " has no "
                  << TICKLANE_WINDOW_MAIN_SYMBOL << '\n';
        return 1;
    }
    // Never closed: Qt's libraries stay mapped until the program ends, as when linked.
    return entry(argc, argv, form);
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandForm form = ParseCommandLine(arguments).form;
    if (form == CommandForm::Window)
        return runWindow(argc, argv, kTicklaneWindowPlain);
    if (form == CommandForm::StartedWindow)
        return runWindow(argc, argv, kTicklaneWindowStarted);
    // Every other form answers on the command line: no window, no display needed.
    return RunTaskCommand(arguments, std::cout, std::cerr);
}
