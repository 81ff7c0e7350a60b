// The seam between the engine's bookkeeping and the network that separates one
// chunk. Production runs the Demucs network; tests plug in simple stand-ins.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "blocks.hpp"

namespace separation {

// Work space for the chunks of one block: the caller fills mix() (2 x
// chunk_samples_in_use), calls run(), and reads targets() (S x 2 x
// chunk_samples_in_use). A session is used by one thread at a time.
class chunk_session {
public:
    virtual ~chunk_session() = default;
    virtual Eigen::MatrixXf& mix() = 0;
    virtual const stem_block& targets() const = 0;
    virtual void run(const progress_fn& progress, float progress_base, float progress_span) = 0;
};

// A loaded network; shared and only read by every worker of a separation.
class chunk_network {
public:
    virtual ~chunk_network() = default;
    virtual int source_count() const = 0;
    // A session for the chunks of one block. `spare_threads` more threads may
    // work on each chunk beside the caller's (0: the caller's alone); a
    // network uses as many as suit it, and its results do not depend on them.
    virtual std::unique_ptr<chunk_session> open_session(int spare_threads) const = 0;
};

// Loads the network of a weight file; null when the file does not load. The
// network may be shared with other separations, which only read it too.
using network_loader =
    std::function<std::shared_ptr<const chunk_network>(const std::string& model_path)>;

// Draws the random lead of silence of one block, 0 .. 22,049 frames.
using shift_source = std::function<int()>;

// What a separation is run with. Production: the Demucs network and the C
// library's generator.
struct engine_setup {
    network_loader load_network;
    shift_source draw_shift;
};

// Loads a weight file; null after the loader's reason went to the log.
std::unique_ptr<chunk_network> load_demucs_network(const std::string& model_path);

// load_demucs_network, but the last network loaded is kept and handed out
// again while the file at the path keeps its identity, size and time.
std::shared_ptr<const chunk_network> load_demucs_network_cached(const std::string& model_path);
int draw_random_shift();
engine_setup demucs_engine_setup();

}  // namespace separation
