// The preferences tab: appearance, audio and input, storage, privacy and updates,
// Insights history and guided tours. Every change applies at once.
import {
  Button,
  Group,
  Progress,
  SegmentedControl,
  Select,
  Stack,
  Switch,
  Text,
} from '@mantine/core';
import { modals } from '@mantine/modals';
import { useEffect, useState } from 'react';
import { isDesktopHost } from '../../host';
import { appAnalytics } from '../../core/diagnostics/analytics';
import {
  ACCESSIBILITY_EVENT,
  fontScaleLabel,
  loadAccessibilitySettings,
  saveColorblindMode,
  saveFontScale,
  type ColorblindMode,
} from '../../core/settings/accessibility';
import { shellIntegrations } from '../../core/registry';
import { clearAllEvents } from '../../core/diagnostics/eventLog';
import { useTours } from '../help/TourProvider';
import { availableTours } from '../help/tours';
import { useLegalDocuments } from '../legal/LegalDocumentDialog';
import {
  getAutoCheckForUpdates,
  getBackupReminderEnabled,
  getRecycleBinRetentionDays,
  setAutoCheckForUpdates,
  setBackupReminderEnabled,
  setRecycleBinRetentionDays,
} from '../../core/settings/preferences';
import { COLORBLIND_PALETTES, getColorblindPalette } from '../../core/theme/colorblindPalettes';
import { ThemeChooser } from '../../core/theme/ThemeGrid';
import { UpdateDialog } from '../updates/UpdateDialog';
import { formatBytes } from '../updates/whatsNew';
import { useManualUpdateCheck } from './manualUpdateCheck';
import { notify } from './notify';
import { LibraryRescanSetting } from './LibraryRescanSetting';
import { Setting, SettingsSection } from './SettingsSection';
import { useAudioOutputSettings } from './useAudioOutputSettings';
import { useCacheSettings } from './useCacheSettings';

const KEYBOARD_LAYOUT_KEY = 'tamblewick_keyboard_layout';
const NOTE_MAPPING_KEY = 'tamblewick_midi_note_mapping';
const FONT_SIZES = [
  { label: 'Small', value: '0.85' },
  { label: 'Default', value: '1' },
  { label: 'Large', value: '1.25' },
  { label: 'Extra Large', value: '1.5' },
];

const setting = (name: string, value: unknown) =>
  void appAnalytics.trackSettingChanged({ setting: name, value });

const readLocal = (key: string, fallback: string) => {
  try {
    return localStorage.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
};

export interface PreferencesPanelProps {
  telemetryEnabled: boolean;
  telemetryLoading: boolean;
  onTelemetryToggle: (on: boolean) => void;
}

function AppearanceSection() {
  const [a11y, setA11y] = useState(loadAccessibilitySettings);
  const palette = getColorblindPalette(a11y.colorblindMode);
  const changed = () => {
    window.dispatchEvent(new Event(ACCESSIBILITY_EVENT));
    setA11y(loadAccessibilitySettings());
  };
  return (
    <SettingsSection title="Appearance">
      <Setting
        help={[
          'App Theme',
          'Choose a visual theme for Tamblewick. Each theme has its own colour palette, typography and personality. Your selection is saved and persists between sessions.',
        ]}
      >
        <Text size="sm">
          Choose a visual theme for Tamblewick. Each theme is designed for extended studio sessions.
        </Text>
        <ThemeChooser onThemeSelect={(id) => setting('theme', id)} />
      </Setting>
      <Setting
        help={[
          'Colourblind Mode',
          'Adjust colour palette for different types of colour vision deficiency. Changes apply immediately to all status indicators and visual elements.',
        ]}
      >
        <Select
          label="Colourblind Mode"
          value={a11y.colorblindMode}
          data={COLORBLIND_PALETTES.map((p) => ({ value: p.name, label: p.label }))}
          allowDeselect={false}
          onChange={(v) => {
            if (!v) return;
            saveColorblindMode(v as ColorblindMode);
            changed();
            setting('colorblind_mode', v);
            notify(
              'blue',
              'Colourblind Mode Updated',
              `Switched to ${getColorblindPalette(v).label}`,
            );
          }}
        />
        <Text size="xs" c="dimmed">
          {palette.description}
        </Text>
        {a11y.colorblindMode !== 'default' && (
          <Text size="xs" c="dimmed">
            Colourblind mode adjusts status colours (success, warning, error) across all themes.
            Primary accent colours are adjusted for the Default theme only.
          </Text>
        )}
      </Setting>
      <Setting
        help={[
          'Font Size',
          'Increase text size throughout the app for better readability. All interface elements scale proportionally.',
        ]}
      >
        <Text size="sm" fw={500}>
          Font Size
        </Text>
        <SegmentedControl
          data={FONT_SIZES}
          value={String(a11y.fontScale)}
          onChange={(v) => {
            saveFontScale(Number(v));
            changed();
            setting('font_scale', Number(v));
            notify('blue', 'Font Size Updated', `Font size set to ${fontScaleLabel(Number(v))}`);
          }}
        />
        <Text size="xs" c="dimmed">
          Adjust text size for comfortable reading. Changes apply immediately to all text.
        </Text>
      </Setting>
    </SettingsSection>
  );
}

function AudioSection() {
  const audio = useAudioOutputSettings();
  const [layout, setLayout] = useState(() => readLocal(KEYBOARD_LAYOUT_KEY, 'qwerty'));
  const [mapping, setMapping] = useState(() => readLocal(NOTE_MAPPING_KEY, 'C4'));
  return (
    <SettingsSection title="Audio & Input">
      <Setting
        help={[
          'Audio Output Device',
          'Select which audio device Tamblewick uses for sample playback. Useful if you have multiple audio interfaces or virtual audio routing software like Voicemeeter.',
        ]}
      >
        {audio.audioOutputSupported ? (
          <>
            <Group align="flex-end">
              <Select
                label="Output Device"
                data={audio.audioOutputSelectData}
                value={audio.selectedAudioOutput}
                onChange={(v) => void audio.handleAudioOutputChange(v)}
                allowDeselect={false}
                style={{ flex: 1 }}
              />
              <Button variant="default" onClick={() => void audio.loadAudioOutputDevices()}>
                Refresh Devices
              </Button>
            </Group>
            {audio.loadingAudioDevices && <Text size="xs">Loading audio devices...</Text>}
            <Text size="xs" c="dimmed">
              Select the audio output device for sample playback. Changes take effect immediately.
            </Text>
          </>
        ) : (
          // Said the same in the program and in a browser: "this browser" means nothing to
          // someone using the desktop program.
          <Text size="sm" data-testid="output-device-unavailable">
            Tamblewick cannot choose the audio output device here, so sound plays through your
            system&apos;s default output. To use another output, choose it in your system&apos;s
            sound settings.
          </Text>
        )}
      </Setting>
      <Setting
        help={[
          'Keyboard Layout',
          'Select the keyboard layout that matches your physical keyboard. This controls the key labels shown on the virtual MIDI keyboard indicator.',
        ]}
      >
        <Select
          label="Keyboard Layout"
          value={layout}
          allowDeselect={false}
          data={[
            { value: 'qwerty', label: 'QWERTY (US, UK, Ireland, etc.)' },
            { value: 'qwertz', label: 'QWERTZ (Germany, Austria, Switzerland)' },
            { value: 'azerty', label: 'AZERTY (France, Belgium)' },
          ]}
          onChange={(v) => {
            if (!v) return;
            setLayout(v);
            localStorage.setItem(KEYBOARD_LAYOUT_KEY, v);
            window.dispatchEvent(new Event('keyboard-layout-changed'));
            setting('keyboard_layout', v);
          }}
        />
        <Text size="xs" c="dimmed">
          Controls the key labels shown in the virtual keyboard indicator. The keys themselves
          always work by physical position regardless of this setting.
        </Text>
      </Setting>
      <Setting
        help={[
          'Note Naming',
          'Choose which octave number middle C (MIDI 60) is labelled with. C3 matches Ableton Live and FL Studio. C4 is scientific pitch notation. This affects note names everywhere, including the Auto-Sampler range and the multisample editor.',
        ]}
      >
        <Select
          label="Note Naming"
          value={mapping}
          allowDeselect={false}
          data={[
            { value: 'C3', label: 'C3 = middle C (Ableton, FL Studio)' },
            { value: 'C4', label: 'C4 = middle C (scientific pitch)' },
          ]}
          onChange={(v) => {
            if (v !== 'C3' && v !== 'C4') return;
            setMapping(v);
            localStorage.setItem(NOTE_MAPPING_KEY, v);
            setting('midi_note_mapping', v);
          }}
        />
        <Text size="xs" c="dimmed">
          Sets which octave number middle C (MIDI 60) shows as. Applies everywhere note names
          appear, including the Auto-Sampler note range and the multisample editor.
        </Text>
      </Setting>
    </SettingsSection>
  );
}

function StorageSection() {
  const device = shellIntegrations.useConnectedDevice?.() ?? null;
  const cache = useCacheSettings(!!device, device?.serial ?? null);
  const [retention, setRetention] = useState(30);
  const [reminder, setReminder] = useState(true);
  useEffect(() => {
    getRecycleBinRetentionDays()
      .then(setRetention)
      .catch(() => undefined);
    getBackupReminderEnabled()
      .then(setReminder)
      .catch(() => undefined);
  }, []);
  const confirmClear = () =>
    modals.openConfirmModal({
      title: 'Clear All Caches',
      children: (
        <Text size="sm" style={{ whiteSpace: 'pre-line' }}>
          {
            'This will clear all cached data for all devices. Your cache will automatically rebuild when a device is connected.\n\nAre you sure you want to continue?'
          }
        </Text>
      ),
      labels: { confirm: 'Clear Cache', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: () => void cache.handleClearCache(),
    });
  return (
    <SettingsSection title="Storage">
      <Setting
        help={[
          'Storage & Cache',
          'Cached samples enable faster backups by storing downloaded samples locally.  Use Clear Cache to remove all cached data, or Sync Now to force a full metadata refresh from the connected device.',
        ]}
      >
        <Text size="sm" fw={500}>
          Cache
        </Text>
        <Text size="sm">
          {cache.loadingStats
            ? 'Loading...'
            : cache.clearStatus ||
              `${cache.cacheStats.cachedCount} samples (${formatBytes(cache.cacheStats.cachedSize)})`}
        </Text>
        <Group>
          <Button
            variant="default"
            disabled={!device?.serial}
            onClick={() => void cache.handleSyncNow()}
          >
            Sync Now
          </Button>
          <Button
            color="red"
            variant="light"
            disabled={
              cache.loadingStats || cache.clearingCache || cache.cacheStats.cachedCount === 0
            }
            onClick={confirmClear}
          >
            Clear Cache
          </Button>
        </Group>
        {cache.clearingCache && (
          <Progress
            value={cache.clearProgress}
            striped
            animated
            color={cache.clearProgress === 100 ? 'green' : undefined}
          />
        )}
      </Setting>
      <LibraryRescanSetting />
      <Setting
        help={[
          'Recycle Bin Retention',
          'How long deleted samples are kept in the recycle bin before being permanently removed. Longer retention uses more disk space.',
        ]}
      >
        <Select
          label="Keep Deleted Samples For"
          value={String(retention)}
          allowDeselect={false}
          data={[7, 14, 30, 90].map((d) => ({ value: String(d), label: `${d} days` }))}
          onChange={(v) => {
            const days = Number(v);
            setRecycleBinRetentionDays(days)
              .then(() => {
                setRetention(days);
                setting('recycle_bin_days', days);
                notify(
                  'blue',
                  'Recycle Bin Updated',
                  `Deleted samples will be kept for ${days} days.`,
                );
              })
              .catch(() => notify('red', 'Error', 'Failed to update recycle bin settings'));
          }}
        />
        <Text size="xs" c="dimmed">
          Deleted samples from the File Manager are saved locally so you can restore them. After the
          retention period they are permanently removed to free up disk space.
        </Text>
      </Setting>
      <Setting
        help={[
          'Backup Reminders',
          'When your device connects and it has no recent backup, I show a one-off nudge suggesting you back it up. Turn this off to stop the reminders.',
        ]}
      >
        <Switch
          label="Remind Me to Back Up My Device"
          checked={reminder}
          onChange={(e) => {
            const on = e.currentTarget.checked;
            setReminder(on);
            setBackupReminderEnabled(on)
              .then(() => {
                setting('backup_reminder', on);
                notify(
                  'blue',
                  on ? 'Backup Reminders On' : 'Backup Reminders Off',
                  on
                    ? 'I will remind you to back up your device when it needs it.'
                    : 'You will no longer be reminded to back up your device.',
                );
              })
              .catch(() => {
                setReminder(!on);
                notify('red', 'Error', 'Failed to update backup reminder settings');
              });
          }}
        />
        <Text size="xs" c="dimmed">
          Shows a gentle reminder when a connected device has no backup or the last one is over a
          month old. Reminders never interrupt what you are doing.
        </Text>
      </Setting>
    </SettingsSection>
  );
}

function PrivacySection(p: PreferencesPanelProps) {
  const [autoCheck, setAutoCheck] = useState(true);
  const { checking, offer, lastCheck, notSetUp, checkNow, closeOffer } = useManualUpdateCheck();
  const legal = useLegalDocuments();
  useEffect(() => {
    getAutoCheckForUpdates()
      .then(setAutoCheck)
      .catch(() => undefined);
  }, []);
  return (
    <SettingsSection title="Privacy & Updates">
      <Setting
        help={[
          'Help Improve the App',
          'Share anonymous usage data to show me which features you use most.  No personal information, file names or file contents are ever collected.',
        ]}
      >
        <Switch
          label="Help Make Tamblewick Better"
          checked={p.telemetryEnabled}
          disabled={p.telemetryLoading}
          onChange={(e) => p.onTelemetryToggle(e.currentTarget.checked)}
        />
        <Text size="sm">
          Share anonymous usage data to show me which features you use and improve Tamblewick. This
          covers feature usage events, app version, platform and anonymised error reports.
        </Text>
        <Text size="sm">
          <b>What is collected:</b> Feature usage, app version, platform, anonymised error reports.
        </Text>
        <Text size="sm">
          <b>What is never collected:</b> Personal info, file names, audio data or anything that
          identifies you.
        </Text>
        <Text size="xs" c="dimmed">
          You can turn this off at any time. It won&apos;t affect your use of the app.
        </Text>
      </Setting>
      <Setting
        help={[
          'Privacy Policy',
          'Read the full privacy policy including the legitimate interest assessment for anonymous analytics.',
        ]}
      >
        <Button variant="subtle" onClick={() => legal.open('privacy')}>
          Privacy Policy
        </Button>
      </Setting>
      {isDesktopHost() && (
        <Setting
          help={[
            'Auto-Update Check',
            'Automatically check for new versions of Tamblewick when you launch the app. You can always check manually from the About tab.',
          ]}
        >
          <Switch
            label="Check for Updates on Startup"
            checked={autoCheck}
            onChange={(e) => {
              const on = e.currentTarget.checked;
              setAutoCheckForUpdates(on)
                .then(() => {
                  setAutoCheck(on);
                  setting('auto_update', String(on));
                  notify(
                    'blue',
                    on ? 'Auto-Update Check Enabled' : 'Auto-Update Check Disabled',
                    on
                      ? 'Tamblewick will check for updates on startup'
                      : 'Automatic update checks disabled. You can still check manually.',
                  );
                })
                .catch(() => notify('red', 'Error', 'Failed to update auto-update settings'));
            }}
          />
          <Text size="xs" c="dimmed">
            When enabled, Tamblewick will check for new versions each time you launch the app.
          </Text>
          {lastCheck && <Text size="xs">Last checked: {lastCheck.toLocaleString()}</Text>}
          {notSetUp && <Text size="xs">{notSetUp}</Text>}
          <Button variant="default" loading={checking} onClick={() => void checkNow()}>
            Check Now
          </Button>
        </Setting>
      )}
      <UpdateDialog opened={offer !== null} onClose={closeOffer} updateInfo={offer} />
      {legal.dialog}
    </SettingsSection>
  );
}

function InsightsSection() {
  const confirm = () =>
    modals.openConfirmModal({
      title: 'Clear Insights history?',
      children: (
        <Text size="sm">
          This removes every event in the local Insights log and resets the aggregation cache. My
          project library is not affected. This action cannot be undone.
        </Text>
      ),
      labels: { confirm: 'Clear history', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: () =>
        void clearAllEvents()
          .then(() => shellIntegrations.clearInsightsCache?.())
          .then(() =>
            notify('green', 'Insights cleared', 'Local event log and aggregation cache reset.'),
          )
          .catch(() =>
            notify(
              'red',
              'Could not clear Insights',
              'Something went wrong while resetting the local store.',
            ),
          ),
    });
  return (
    <SettingsSection title="Insights">
      <Setting
        help={[
          'Clear Insights history',
          'Resets the local event log that powers the Insights view.  Charts and counters will rebuild from the current library; previously logged events are removed.  This data is local-only and never leaves the app.',
        ]}
      >
        <Text size="sm" fw={500}>
          Reset Insights data
        </Text>
        <Text size="sm">
          Clears the local event log that powers the Insights view. Your project library stays
          untouched; only the per-event history is removed.
        </Text>
        <Button color="red" variant="light" onClick={confirm}>
          Clear Insights history
        </Button>
      </Setting>
    </SettingsSection>
  );
}

// The simulated device, on only when the user asks for it here (tours switch it on for
// themselves and off again); it is never kept beyond this run.
function DemoDeviceSetting() {
  const device = shellIntegrations.useConnectedDevice?.() ?? null;
  const setDemo = shellIntegrations.setDemoDevice;
  if (!setDemo) return null;
  const realDevice = device !== null && !device.isDemo;
  return (
    <Setting
      help={[
        'Demo Device',
        'A simulated EP-40 to explore the device pages without hardware. The header says "Demo device" while it is on.',
      ]}
    >
      <Switch
        label="Demo device"
        description={
          realDevice
            ? 'Unavailable while a real device is connected.'
            : 'Show a simulated EP-40 so you can explore the device pages without one. Nothing is sent to any hardware.'
        }
        checked={device?.isDemo ?? false}
        disabled={realDevice}
        onChange={(e) => setDemo(e.currentTarget.checked)}
      />
    </Setting>
  );
}

function ToursSection() {
  const { startTour, resetTours } = useTours();
  return (
    <SettingsSection title="Guided Tours">
      <Text size="sm">
        Short walkthroughs of the main tools. Replay one any time, or reset them all so they are
        offered again automatically.
      </Text>
      <Stack gap={6}>
        {availableTours().map((t) => (
          <Group key={t.id} justify="space-between" wrap="nowrap">
            <div>
              <Text size="sm" fw={500}>
                {t.label}
              </Text>
              <Text size="xs" c="dimmed">
                {t.description}
              </Text>
            </div>
            <Button
              size="xs"
              variant="light"
              aria-label={`Replay ${t.label}`}
              style={{ flexShrink: 0 }}
              onClick={() => startTour(t.id, { replay: true })}
            >
              Replay
            </Button>
          </Group>
        ))}
      </Stack>
      <DemoDeviceSetting />
      <Button
        variant="default"
        onClick={() =>
          void resetTours().then(() =>
            notify('blue', 'Tours Reset', 'Guided tours will be offered again as you use the app.'),
          )
        }
      >
        Reset all tours
      </Button>
    </SettingsSection>
  );
}

export function PreferencesPanel(p: PreferencesPanelProps) {
  return (
    <Stack gap="md">
      <AppearanceSection />
      <AudioSection />
      <StorageSection />
      <PrivacySection {...p} />
      <InsightsSection />
      <ToursSection />
    </Stack>
  );
}
