# Where the three splitter packs are downloaded from, their published SHA-256 digests,
# where the catalogue says they come from, and the rights-holder line of their licence.
# These belong to the published model files on the model host, so they are settings of
# the build: pass -DTW_MODEL_<NAME>=<value>. While a download address is empty the pack
# has no download source and can only be imported from disk; while a digest is empty no
# file matches it, so an ONNX pack cannot be imported either.
set(TW_MODEL_ONNX_4S_URL "" CACHE STRING "Download address of htdemucs_fp16weights.onnx")
set(TW_MODEL_ONNX_4S_SHA256 "" CACHE STRING "SHA-256 of htdemucs_fp16weights.onnx (lower-case hex)")
set(TW_MODEL_ONNX_ORIGIN_LABEL "Splitter pack model host" CACHE STRING
    "Account/repository of the ONNX pack, followed by ' on Hugging Face'")
set(TW_MODEL_GGML_4S_URL "" CACHE STRING "Download address of ggml-model-htdemucs-4s-f16.bin")
set(TW_MODEL_GGML_4S_SHA256 "" CACHE STRING "SHA-256 of ggml-model-htdemucs-4s-f16.bin (lower-case hex)")
set(TW_MODEL_GGML_6S_URL "" CACHE STRING "Download address of ggml-model-htdemucs-6s-f16.bin")
set(TW_MODEL_GGML_6S_SHA256 "" CACHE STRING "SHA-256 of ggml-model-htdemucs-6s-f16.bin (lower-case hex)")
set(TW_MODEL_GGML_ORIGIN_LABEL "Splitter pack model host" CACHE STRING
    "Account/repository of the GGML packs, followed by ' on Hugging Face'")
set(TW_MODEL_LICENCE_HOLDER_LINE "" CACHE STRING
    "The line of the models' MIT licence that names the holder of the rights")
