// The audio layer's buffer helpers, under the names the editor's operations import.
export {
  PlainAudioBuffer,
  bufferFromChannels,
  cloneBuffer,
  copyChannels,
  createAudioBuffer,
  mapChannels,
  toWebAudioBuffer,
} from '../../audio';
