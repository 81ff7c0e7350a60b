// The span of a job over which released stage blocks are kept for reuse.
#pragma once

namespace separation {

// While one lives, the largest stage tensors that any chunk of any worker
// releases are kept, up to a process-wide budget, for the next chunk that
// asks for blocks of their size: a block made again seconds after its
// release costs fresh pages (1.6-1.9 ms per MB on this machine's hypervisor,
// against about 0.1 ms within a second). When the last one ends, the kept
// blocks go back to the system. A job (a song's separation, a bench's run of
// chunks) opens one before its workers start, naming how many chunks run at
// once: with fewer workers fewer stages are alive, so more may be kept (a
// lone worker keeps up to 512 MiB, four or more 128 MiB in all). The large
// work buffers of the layers (above 16 MiB) are kept the same way.
class keep_stage_blocks {
public:
    explicit keep_stage_blocks(int workers);
    ~keep_stage_blocks();
    keep_stage_blocks(const keep_stage_blocks&) = delete;
    keep_stage_blocks& operator=(const keep_stage_blocks&) = delete;
};

}  // namespace separation
