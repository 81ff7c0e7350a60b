#!/usr/bin/python3
"""Writes tiny ONNX models that stand in for the four-stem separation model.

Each takes "mix" [1, 2, 343980] and gives "stems" [1, 4, 2, 343980] like the real
export, but computes something checkable:

  scale.onnx           stem k = mix * STEM_FACTORS[k] (position by position)
  scale_plus_mean.onnx stem k = mix * STEM_FACTORS[k] + the mean of each channel over
                       the whole segment, so the padding of a short segment shows
and variants that break the model contract one way each:

  wrong_input_name.onnx   input "audio"
  wrong_output_name.onnx  output "sources"
  wrong_input_type.onnx   input of 64-bit floats
  wrong_output_type.onnx  output of 64-bit floats
  wrong_output_shape.onnx output [4, 2, 343980] (no batch dimension)

Usage: make_test_models.py <output folder>
Needs the onnx Python package (Debian: python3-onnx).
"""
import os
import sys

import onnx
from onnx import TensorProto, helper

FRAMES = 343980
STEM_FACTORS = [0.5, -1.0, 2.0, 0.25]
OPSET = 13


def build(name, input_name="mix", output_name="stems", input_type=TensorProto.FLOAT,
          output_type=TensorProto.FLOAT, add_mean=False, drop_batch=False):
    nodes = []
    initializers = [
        helper.make_tensor("factors", TensorProto.FLOAT, [1, 4, 1, 1], STEM_FACTORS),
        helper.make_tensor("axis_1", TensorProto.INT64, [1], [1]),
        helper.make_tensor("axis_0", TensorProto.INT64, [1], [0]),
    ]
    mix = input_name
    if input_type != TensorProto.FLOAT:
        nodes.append(helper.make_node("Cast", [input_name], ["mix_float"], to=TensorProto.FLOAT))
        mix = "mix_float"
    nodes.append(helper.make_node("Unsqueeze", [mix, "axis_1"], ["mix_4d"]))  # [1, 1, 2, N]
    nodes.append(helper.make_node("Mul", ["mix_4d", "factors"], ["scaled"]))  # [1, 4, 2, N]
    result = "scaled"
    if add_mean:
        nodes.append(helper.make_node("ReduceMean", ["mix_4d"], ["mean"], axes=[3], keepdims=1))  # [1, 1, 2, 1]
        nodes.append(helper.make_node("Add", ["scaled", "mean"], ["with_mean"]))
        result = "with_mean"
    output_shape = [1, 4, 2, FRAMES]
    if drop_batch:
        nodes.append(helper.make_node("Squeeze", [result, "axis_0"], ["squeezed"]))
        result = "squeezed"
        output_shape = [4, 2, FRAMES]
    if output_type != TensorProto.FLOAT:
        nodes.append(helper.make_node("Cast", [result], ["cast"], to=output_type))
        result = "cast"
    nodes.append(helper.make_node("Identity", [result], [output_name]))

    graph = helper.make_graph(
        nodes, name,
        [helper.make_tensor_value_info(input_name, input_type, [1, 2, FRAMES])],
        [helper.make_tensor_value_info(output_name, output_type, output_shape)],
        initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="tamblewick-test-models")
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model


MODELS = {
    "scale.onnx": {},
    "scale_plus_mean.onnx": {"add_mean": True},
    "wrong_input_name.onnx": {"input_name": "audio"},
    "wrong_output_name.onnx": {"output_name": "sources"},
    "wrong_input_type.onnx": {"input_type": TensorProto.DOUBLE},
    "wrong_output_type.onnx": {"output_type": TensorProto.DOUBLE},
    "wrong_output_shape.onnx": {"drop_batch": True},
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for file_name, options in MODELS.items():
        path = os.path.join(folder, file_name)
        # Several test processes may write the same folder at once: each writes its own
        # temporary file and moves it into place whole.
        temporary = f"{path}.{os.getpid()}.tmp"
        onnx.save(build(file_name.removesuffix(".onnx"), **options), temporary)
        os.replace(temporary, path)


if __name__ == "__main__":
    main()
