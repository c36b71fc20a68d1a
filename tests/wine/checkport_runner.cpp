// Runs the Checkport probe in a process of its own, so that a test can choose the loader's
// search path: loads the probe library given as argument, calls Checkport twice and exits
// with its result (3: the probe library did not load, 4: the two calls disagreed).
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) return 3;
    void *probe = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto checkport = probe ? reinterpret_cast<int (*)()>(dlsym(probe, "Checkport")) : nullptr;
    if (!checkport) {
        std::fprintf(stderr, "checkport_runner: %s\n", dlerror());
        return 3;
    }
    const int first = checkport();
    const int second = checkport();
    return first == second ? first : 4;
}
