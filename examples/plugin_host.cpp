// Loads the plugin named on the command line as a frontend loads a core, and runs it.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_host PLUGIN\n");
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "plugin_host: %s\n", dlerror());
        return 1;
    }
    using run_fn = int (*)(char*, size_t);
    auto run = reinterpret_cast<run_fn>(dlsym(plugin, "board_plugin_run"));
    if (!run) {
        std::fprintf(stderr, "plugin_host: no board_plugin_run in %s\n", argv[1]);
        return 1;
    }
    char report[200] = {};
    const int failed = run(report, sizeof report);
    std::printf("plugin_host: %s\n", report);
    dlclose(plugin);
    return failed;
}
