// Stands in for the running client in the updater's tests: notes its
// process id in started.log beside itself, then waits to be ended.
#include <fstream>
#include <limits.h>
#include <string>
#include <unistd.h>

int main()
{
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return 1;
    std::string self(path, static_cast<std::size_t>(n));
    std::ofstream(self.substr(0, self.rfind('/') + 1) + "started.log", std::ios::app)
        << ::getpid() << '\n';
    ::sleep(30); // never outlives a test run by long
    return 0;
}
