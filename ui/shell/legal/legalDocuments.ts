// The legal documents the program carries itself, shown when the build names no web
// address for them: the welcome dialog asks the user to agree to these, so they must
// always be readable.
import { APP_URLS } from '../updates/appUrls';

// The welcome dialog's notices, also part of the legal information.
export const WELCOME_TEXTS = {
  interoperability:
    'Tamblewick is developed independently for interoperability with Teenage Engineering EP series devices under EU Directive 2009/24/EC Article 6. This software is not affiliated with or endorsed by Teenage Engineering AB.',
  backupWarning:
    'Tamblewick is unofficial software and is not affiliated with or endorsed by Teenage Engineering AB. It can write to your device, so please make sure you have a full backup taken with the official Teenage Engineering EP Sample Tool before you use it. I cannot be held responsible for any data loss.',
  backupCheck:
    'I understand this is unofficial software and I have backed up my device with the official EP Sample Tool',
  affiliation:
    'By continuing, you acknowledge that this software is not affiliated with Teenage Engineering AB and is developed for interoperability purposes.',
};

export type LegalKind = 'terms' | 'privacy' | 'license' | 'legalInfo' | 'accessibility';

export interface LegalDocument {
  title: string;
  paragraphs: string[];
}

export const LEGAL_DOCUMENTS: Record<LegalKind, LegalDocument> = {
  terms: {
    title: 'Terms of Service',
    paragraphs: [
      'Tamblewick is provided free of charge, as is, without warranty of any kind, express or implied, including fitness for a particular purpose.',
      'You may use Tamblewick to manage your own devices and to prepare your own material for them.',
      'Tamblewick can write to and erase data on a connected device. Keep a full backup of your device before you use it; you are responsible for your own data.',
      'You are responsible for holding the rights to any audio you load, convert, share or send to a device.',
      'To the extent the law allows, the author is not liable for lost data or any other damage arising from the use of Tamblewick.',
      'These terms may change with a new version of the program; the version you run shows the terms that apply to it.',
    ],
  },
  privacy: {
    title: 'Privacy Policy',
    paragraphs: [
      'Your samples, projects, backups and settings stay on your computer. Tamblewick has no account and needs none.',
      'Anonymous usage analytics are off unless you turn them on, in the welcome dialog or in Settings. When on, they cover feature usage events, the app version, the platform and anonymised error reports. Personal information, file names, audio data or anything that identifies you is never collected.',
      'Tamblewick contacts an outside service only for a feature you use that needs one (such as an update check or sharing), and only when this build names that service.',
      'A support export is made only when you ask for it. It is saved where you choose and is sent by you, not by the program; it holds the session log with file paths removed and your system summary.',
      'You can turn analytics off at any time in Settings › Preferences › Privacy & Updates.',
    ],
  },
  license: {
    title: 'Licence Agreement',
    paragraphs: [
      'You may install and use Tamblewick on any number of your own computers, free of charge.',
      'You may not sell Tamblewick or pass it off as your own work.',
      'Tamblewick includes open-source software, each part under its own licence. The full list with every licence text is under Settings › About › Open Source Licences.',
      'The warranty and liability terms of the Terms of Service apply to this licence.',
    ],
  },
  legalInfo: {
    title: 'Legal & Interoperability',
    paragraphs: [
      WELCOME_TEXTS.interoperability,
      'Tamblewick talks to the devices only through the interface they offer over USB MIDI, to read and write your own sounds, projects and backups.',
      WELCOME_TEXTS.affiliation,
    ],
  },
  accessibility: {
    title: 'Accessibility Statement',
    paragraphs: [
      'Tamblewick aims to be usable by everyone. Its themes are checked for readable contrast in light and dark mode.',
      'Settings › Preferences › Appearance offers larger text and a colourblind mode; animations follow your system’s reduced-motion setting; every screen can be used from the keyboard (press ? for the shortcuts).',
      'If something is hard to see, reach or use, please say so through Settings › Help & Support, so it can be fixed.',
    ],
  },
};

// The document's web address when the build names one; empty means "show the copy
// carried in the program".
export const legalAddress = (kind: LegalKind): string => APP_URLS.legal[kind];
