// What each editor mode is for: the line under the mode choice and the guide in the help panel.
import type { EditorMode } from '../state/types';

export interface ModeGuide {
  line: string;
  title: string;
  description: string;
  steps: string[];
}

export const MODE_GUIDES: Record<EditorMode, ModeGuide> = {
  single: {
    line: 'One-shot sample that plays once.  Best for drums, percussion and sound effects.',
    title: 'Oneshot Mode',
    description:
      'Create one-shot samples perfect for drums, percussion and sound effects. Advanced audio processing tools help you perfect your samples before export.',
    steps: [
      '1. Drop an audio file into the zone or click "Choose File"',
      '2. Click the waveform to open the sample editor with audio processing tools',
      '3. Use the audio processing toolbar for normalise, fade, reverse, trim silence and effects',
      '4. Adjust in/out points on the waveform if needed',
      '5. Configure amplitude, pan, attack and release',
      '6. Set output format (sample rate, bit depth, channels)',
      '7. Click "Save Sample" to export or "Upload to [Device]" to send directly to your EP',
    ],
  },
  loop: {
    line: 'Looping sample with optional BPM sync.  Best for pads and rhythmic loops.',
    title: 'Loop Mode',
    description:
      'Create looping samples with optional BPM sync. Advanced loop optimisation and zero-crossing detection ensure smooth, click-free loops.',
    steps: [
      '1. Drop an audio file with loop points or select one',
      '2. Click the waveform to open the sample editor with audio processing tools',
      '3. Use "Optimise Loop" to automatically find smooth loop points with zero-crossing detection',
      '4. Enable "BPM Sync" if you want the device to time-stretch',
      '5. Set the BPM if syncing is enabled',
      '6. Adjust loop start/end markers on the waveform',
      '7. Configure sound parameters and output settings',
      '8. Save your looping sample',
    ],
  },
  pitched: {
    line: 'Single sample pitched chromatically across the keyboard.',
    title: 'Key Mode',
    description:
      'Create a chromatic instrument from a single sample. Automatic pitch detection helps you find the perfect root note for accurate tuning.',
    steps: [
      '1. Load a single audio file to pitch chromatically',
      '2. Click the waveform to open the sample editor with audio processing tools',
      '3. Use "Detect Pitch" to automatically find the root note of your sample',
      '4. Set the root note (the key where it plays at original pitch)',
      '5. Enable "Legato" for monophonic playing with glide',
      '6. Adjust sound parameters and pitch offset if desired',
      '7. Save - the sample will play at different pitches across the keyboard',
    ],
  },
  multisample: {
    line: 'Multiple samples (2-8) mapped to keyboard zones for melodic instruments.',
    title: 'Multisample Mode',
    description:
      'Create high-quality melodic instruments with multiple samples mapped to keyboard zones. Load up to 24 samples and assign 8 to the device. You can also import OP-1 drum kits directly.',
    steps: [
      '1. Load 2-8 audio files using "Add Samples" or drag & drop',
      '2. Import OP-1 drum kits (.aif/.aiff) - all 24 samples will be loaded',
      '3. If you load more than 8 samples, use the assignment checkboxes to select which ones to export',
      '4. Click waveform thumbnails to open the sample editor with audio processing tools',
      '5. Use the audio processing toolbar for normalise, fade, reverse, auto-chop and effects',
      '6. Drag sample rows onto keyboard keys to set root notes, or use the note dropdown to type and search',
      '7. Adjust global sound parameters',
      '8. Save - key zones will be automatically calculated',
    ],
  },
  kit: {
    line: '12-pad drum kit with one sample per pad.',
    title: 'Kit Mode',
    description:
      '12-pad drum kit interface matching the EP-40 hardware layout.  Drag samples onto pads, set your scale and distribute notes to match your device.  Includes the full sample table for editing, normalise and audio processing.',
    steps: [
      '1. Drag audio files onto pads or use "Add Samples" to load sounds',
      '2. Set scale type and root note to match your EP-40 scale settings',
      '3. Use the Distribute button to assign samples across scale notes',
      '4. Double-click pads or use the sample table to preview and edit sounds',
      '5. Use the sample table for waveform editing, normalise and audio processing',
      '6. Adjust global sound parameters',
      '7. Save - creates a kit multisample (max 8 samples exported to EP-40)',
    ],
  },
};

/** The guide as the help panel shows it: the description, then one step per line. */
export const guideText = (mode: EditorMode) =>
  [MODE_GUIDES[mode].description, '', ...MODE_GUIDES[mode].steps].join('\n');
