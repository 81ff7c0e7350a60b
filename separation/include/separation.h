/* The separation engine's whole public surface: the C entry points that split
 * a stereo 44,100 Hz input into one 32-bit float WAV file per stem, a model
 * handle that keeps a loaded weight file for many calls, and the log sink. */
#ifndef TAMBLEWICK_SEPARATION_H
#define TAMBLEWICK_SEPARATION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of separate_audio. Every value but SEPARATION_OK comes with a
 * message in the caller's error buffer. */
typedef int SeparationStatus;

enum {
    SEPARATION_OK = 0,                 /* every stem file written and finalised */
    SEPARATION_INVALID_ARGUMENTS = 1,  /* an argument is missing or out of its limits */
    SEPARATION_MODEL_LOAD_FAILED = 2,  /* "failed to load model" */
    SEPARATION_INPUT_OR_EXCEPTION = 3, /* input not read, or a standard exception */
    SEPARATION_OUTPUT_FAILED = 4,      /* a stem file not opened, written or finalised */
    SEPARATION_CANCELLED = 5,          /* "cancelled" */
    SEPARATION_UNKNOWN_ERROR = 6       /* "unknown error" */
};

/* Writes frame_count stereo frames starting at start_frame, interleaved left,
 * right, into out (frame_count * 2 floats). Returns nonzero on success. */
typedef int (*ReadFramesCallback)(void* user, uint64_t start_frame, uint64_t frame_count,
                                  float* out);

/* Reports the fraction done, above 0.0 and at most 1.0. */
typedef void (*ProgressCallback)(void* user, float fraction);

/* Returns nonzero to ask the engine to stop at its next check. */
typedef int (*CancelCallback)(void* user);

/* What one separation is given. Start from separation_default_params() and
 * set the fields without a default: model_path (for separate_audio),
 * read_frames, total_frames and output_dir.
 * - model_path: the Demucs weight file, NUL-terminated UTF-8.
 * - read_frames, read_user: the input, total_frames (1 to 39,690,000) stereo
 *   frames at 44,100 Hz.
 * - output_dir: where target_<i>_<stem>.wav are written (created with its
 *   parents when missing), NUL-terminated UTF-8.
 * - threads: clamped to 1..16 (default 1).
 * - segment_seconds: 0 or negative for one segment over the whole input
 *   (the default), otherwise 1.0 to 60.0.
 * - progress, cancel and their user data: may be null (the default).
 * All three callbacks run on the calling thread. */
typedef struct SeparationParams {
    const char* model_path;
    ReadFramesCallback read_frames;
    void* read_user;
    uint64_t total_frames;
    const char* output_dir;
    int threads;
    double segment_seconds;
    ProgressCallback progress;
    void* progress_user;
    CancelCallback cancel;
    void* cancel_user;
} SeparationParams;

/* Every field at its default: no paths, no input, one thread, one segment,
 * no progress or cancel callback. */
SeparationParams separation_default_params(void);

/* Separates the input params describe and writes one 32-bit float WAV file
 * per stem. A null params is SEPARATION_INVALID_ARGUMENTS. The message of a
 * failure is written into error_buffer (NUL-terminated, cut to
 * error_buffer_size); a null buffer or a size of 0 receives nothing. The
 * loaded model is kept for the next call with the same, unchanged weight
 * file, which then skips loading. */
SeparationStatus separate_audio(const SeparationParams* params, char* error_buffer,
                                size_t error_buffer_size);

/* Severity of a line of the engine's log. */
enum {
    SEPARATION_LOG_DEBUG = 0, /* per-stage progress of every network chunk */
    SEPARATION_LOG_INFO = 1,  /* model loading, one line per block and per chunk */
    SEPARATION_LOG_WARNING = 2,
    SEPARATION_LOG_ERROR = 3 /* why a load or a stage failed */
};

/* Receives one complete line of the engine's log, without a line end. It may
 * run on a worker thread, but never two calls at once. */
typedef void (*SeparationLogCallback)(void* user, int level, const char* line);

/* Sends every later log line at or above minimum_level to callback. A null
 * callback restores the default: errors and warnings on standard error, the
 * rest on standard output, one write per line. The default level is
 * SEPARATION_LOG_INFO. Affects the whole process. */
void separation_set_log(SeparationLogCallback callback, void* user, int minimum_level);

/* A loaded weight file. It is only read while separating, so one handle may
 * serve any number of calls, also at the same time on different threads. */
typedef struct SeparationModel SeparationModel;

/* Loads the weight file at model_path into *model (left null on failure).
 * A failure is SEPARATION_MODEL_LOAD_FAILED with "failed to load model: " and
 * the loader's reason in error_buffer (same rules as separate_audio); the
 * loader's lines also reach the log. A null path or model pointer is
 * SEPARATION_INVALID_ARGUMENTS. */
SeparationStatus separation_model_load(const char* model_path, SeparationModel** model,
                                       char* error_buffer, size_t error_buffer_size);

/* Releases a handle; null is allowed. No call may be using it any more. */
void separation_model_free(SeparationModel* model);

/* separate_audio with an already loaded model: the same parameters (their
 * model_path unused), checks, statuses and files, without loading anything.
 * A null model or params is SEPARATION_INVALID_ARGUMENTS. */
SeparationStatus separate_audio_with_model(const SeparationModel* model,
                                           const SeparationParams* params, char* error_buffer,
                                           size_t error_buffer_size);

#ifdef __cplusplus
}
#endif

#endif /* TAMBLEWICK_SEPARATION_H */
