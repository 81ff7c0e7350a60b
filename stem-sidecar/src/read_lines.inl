#pragma once
// The line reader the sidecar run uses for both output streams (a template, defined here).
#include <unistd.h>

#include <cerrno>

namespace stem_sidecar {

template <typename OnLine>
void read_lines(int fd, OnLine&& on_line) {
    char buffer[kSidecarReadBuffer];
    std::string line;
    bool line_cut = false;  // the rest of an over-long line is being dropped
    bool pending = false;   // bytes of an unfinished line were read
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // a failed read ends the stream; the unfinished line is dropped
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            pending = true;
            if (!line_cut) {
                if (line.size() < kSidecarLineLimit)
                    line.push_back(buffer[i]);
                else
                    line_cut = true;
            }
            if (buffer[i] == '\n') {
                on_line(std::string_view(line));
                line.clear();
                line_cut = false;
                pending = false;
            }
        }
    }
    if (pending) on_line(std::string_view(line));
}

}  // namespace stem_sidecar
