// The hover help of the configuration panel: title and text per control.
export const HELP = {
  refresh: [
    'Refresh Devices',
    'Re-enumerate audio input and MIDI output devices. Use this if you connect a new device after opening the Auto-Sampler.',
  ],
  audioInput: [
    'Audio Input Device',
    'The audio input to record from. For hardware synths, connect to your audio interface. For software synths (VSTs), use a loopback device like BlackHole (macOS) or VB-Cable (Windows).',
  ],
  inputGain: [
    'Input Gain',
    'Boost the recording level for quiet audio sources. Use this if your audio input level is too low. Higher values provide more gain but may introduce clipping if the source is already loud.',
  ],
  meter: [
    'Input level meter',
    'Live level from the selected audio input. Aim for peaks in the green/amber zone. Red means clipping is likely — turn down at the source or pull the gain slider back.',
  ],
  monitor: [
    'Monitor input through speakers',
    'Routes the input signal to your speakers so you can hear what is being recorded live. Useful with headphones or virtual loopback devices. Risk of feedback howl if mic and speakers share a room — leave off if unsure.',
  ],
  midiOutput: [
    'MIDI Output Device',
    'The MIDI output to send notes to. This should be connected to your synth or VST.',
  ],
  midiChannel: ['MIDI Channel', 'MIDI channel to send notes on (1-16).'],
  lowest: [
    'Lowest Note',
    'The lowest MIDI note to record. The Auto-Sampler will start recording from this note and work upward.',
  ],
  highest: [
    'Highest Note',
    'The highest MIDI note to record. The Auto-Sampler will stop recording after this note.',
  ],
  velocity: ['Velocity', 'MIDI note velocity (1-127). Higher values = louder notes.'],
  sustain: [
    'Sustain Time',
    'How long to hold each MIDI note. Longer times capture more sustain and release.',
  ],
  preRoll: [
    'Pre-Roll Time',
    'Delay before sending MIDI note. Gives time for the recording buffer to stabilise.',
  ],
  postNote: [
    'Post-Note Time',
    'How long to continue recording after MIDI note off. Captures release/reverb tail.',
  ],
  processing: [
    'Audio Processing',
    'Configure how recorded samples are processed before export. Includes normalisation, silence trimming, sample rate and channel options.',
  ],
  normalise: [
    'Normalise',
    'Automatically adjust the volume of each sample to a consistent peak level. Recommended for consistent loudness across all samples.',
  ],
  normaliseLevel: [
    'Normalise Level',
    'Target peak level in dBFS (decibels relative to full scale). 0 dBFS is maximum volume. -6 dBFS provides headroom for further processing.',
  ],
  trim: [
    'Trim Silence',
    'Automatically remove silence from the start and end of each sample. Reduces file size and ensures clean sample starts.',
  ],
  threshold: [
    'Silence Threshold',
    'Audio below this level is considered silence and will be trimmed. Lower values (e.g. -80 dBFS) preserve more quiet audio. Higher values (e.g. -40 dBFS) trim more aggressively.',
  ],
  sampleRate: [
    'Sample Rate',
    '22050 Hz is the EP-40 Riddim default (smaller files). 44100 Hz provides higher quality for instruments with high harmonics. 11025 Hz creates a lo-fi sound.',
  ],
  channels: [
    'Channels',
    'Mono is recommended for EP-40 multisamples (smaller files). Stereo preserves spatial effects from your synth but doubles file size.',
  ],
  start: [
    'Start Recording',
    'Begin the automatic recording session. The Auto-Sampler will send MIDI notes and record audio for each note in your configured range.',
  ],
} as const satisfies Record<string, readonly [string, string]>;

export const testNoteHelp = (noteName: string) =>
  [
    'Test Note',
    `Send a test MIDI note (${noteName}) to verify your MIDI connection and velocity setting.`,
  ] as const;

export const intervalHelp = (interval: number, count: number) =>
  [
    'Interval',
    `Record every ${interval} semitones. For example, interval 3 = minor thirds (C, Eb, Gb, A). Current settings will record ${count} ${count === 1 ? 'sample' : 'samples'}.`,
  ] as const;
