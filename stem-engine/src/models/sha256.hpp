#pragma once
// Streaming SHA-256 with a lower-case hexadecimal digest.

#include <memory>
#include <string>
#include <string_view>

namespace stem_engine {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // 64 lower-case hex digits; the object is spent afterwards.
    std::string finish_hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace stem_engine
