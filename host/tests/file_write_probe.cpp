// Writes a file through the host's replacing write, for tests that must interrupt a
// write from outside: `file_write_probe <path> <bytes> once|forever [<file size limit>]`.
// With a limit the process may not grow any file past it (as a full disk would stop a
// write); it prints the write's error and exits 0 when the write failed. With
// TW_WRITE_JOURNAL set, the writes note their temporaries in that journal folder.

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/file_io.h"
#include "host/write_journal.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string content(std::strtoull(argv[2], nullptr, 10), 'n');
    if (const char* journal = std::getenv("TW_WRITE_JOURNAL")) tw::host::use_write_journal(journal);
    if (argc > 4) {
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = std::strtoull(argv[4], nullptr, 10);
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_FSIZE, &bound);
    }
    do {
        const auto written = tw::host::write_file(argv[1], content, {});
        if (!written) {
            std::puts(written.error().text.c_str());
            return 0;
        }
    } while (std::string(argv[3]) == "forever");
    return 1;
}
