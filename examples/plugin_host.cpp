// Loads the plugin named on the command line as a frontend loads a core, runs it and unloads it,
// twice: each time the plugin, and the runtime's shared libraries it brought in, must be gone
// from the process once it is closed, or a frontend reloading a rebuilt core would run the old one.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The first mapping of the process whose path holds `name`, into `found`; false when none does.
bool mapped(const char* name, char* found, size_t size) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) {
        std::snprintf(found, size, "(/proc/self/maps cannot be read)\n");
        return true;
    }
    char line[4096];
    bool hit = false;
    while (!hit && std::fgets(line, sizeof line, maps)) {
        const char* path = std::strchr(line, '/');
        if (path && std::strstr(path, name)) {
            std::snprintf(found, size, "%s", path);
            hit = true;
        }
    }
    std::fclose(maps);
    return hit;
}

int load_run_unload(const char* file) {
    void* plugin = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "plugin_host: %s\n", dlerror());
        return 1;
    }
    using run_fn = int (*)(char*, size_t);
    auto run = reinterpret_cast<run_fn>(dlsym(plugin, "board_plugin_run"));
    if (!run) {
        std::fprintf(stderr, "plugin_host: no board_plugin_run in %s\n", file);
        dlclose(plugin);
        return 1;
    }
    char report[200] = {};
    const int failed = run(report, sizeof report);
    std::printf("plugin_host: %s\n", report);
    if (dlclose(plugin) != 0) {
        std::fprintf(stderr, "plugin_host: %s\n", dlerror());
        return 1;
    }
    // The plugin by its file name (a path may name it through a link), and every library of the
    // runtime, archives or shared: none may stay mapped.
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    const char* const gone[] = {base, "libarcade_runtime_"};
    char left[4096];
    for (const char* name : gone) {
        if (mapped(name, left, sizeof left)) {
            std::fprintf(stderr, "plugin_host: still mapped after dlclose: %s", left);
            return 1;
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_host PLUGIN\n");
        return 2;
    }
    for (int round = 0; round < 2; ++round)
        if (const int failed = load_run_unload(argv[1])) return failed;
    std::printf("plugin_host: unloaded twice\n");
    return 0;
}
