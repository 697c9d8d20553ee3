// A stand-in for the backup engine in the scheduler's tests. Each run appends
//   "start\t<pid>\t<argument count>\t<arguments joined by tabs>"
// to "engine-runs.txt" in the data folder ($QUORIN_HOME), waits while "engine-hold" exists
// there, then appends "end\t<pid>" and ends.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char **argv)
{
    const char *home = std::getenv("QUORIN_HOME");
    if (!home)
        return 2;
    const std::filesystem::path folder(home);
    const auto record = [&](const std::string &line) {
        std::ofstream out(folder / "engine-runs.txt", std::ios::app);
        out << line << '\n';
    };
    std::string line = "start\t" + std::to_string(::getpid()) + '\t' + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i)
        line += std::string("\t") + argv[i];
    record(line);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::filesystem::exists(folder / "engine-hold") &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    record("end\t" + std::to_string(::getpid()));
    return 0;
}
