// The chosen computer-keyboard layout, following changes made on the Settings page.
import { useEffect, useState } from 'react';
import {
  KEYBOARD_LAYOUT_EVENT,
  type KeyboardLayout,
  readKeyboardLayout,
} from '../zones/keyboardGeometry';

const storage = () => (typeof localStorage === 'undefined' ? null : localStorage);

export function useKeyboardLayout(): KeyboardLayout {
  const [layout, setLayout] = useState(() => readKeyboardLayout(storage()));
  useEffect(() => {
    const update = () => setLayout(readKeyboardLayout(storage()));
    window.addEventListener(KEYBOARD_LAYOUT_EVENT, update);
    window.addEventListener('storage', update);
    return () => {
      window.removeEventListener(KEYBOARD_LAYOUT_EVENT, update);
      window.removeEventListener('storage', update);
    };
  }, []);
  return layout;
}
