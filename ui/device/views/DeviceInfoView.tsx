// "Device Info", the home screen: the connected device, its firmware, storage and last
// backup, or how to connect one; quick links in both cases. The app composes it: what it
// shows on top and the tools it links to come in as props.
import {
  ActionIcon,
  Alert,
  Badge,
  Box,
  Button,
  Card,
  Collapse,
  Grid,
  Group,
  Image,
  Progress,
  Stack,
  Text,
  TextInput,
  Title,
  Tooltip,
  UnstyledButton,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import {
  backupRestoreRoute,
  deviceBackups,
  type BackupSummary,
  type DeviceBackups,
} from '../../core';
import { openExternalUrl } from '../../core/outside/openExternalUrl';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import { DEVICE_PICTURES } from '../assets/devicePictures';
import { checkFirmwareUpdate, type FirmwareCheckResult } from '../firmware/firmwareService';
import { firmwareUpdateToolUrl } from '../firmware/firmwareSettings';
import { getDevicePrefs, setDeviceNickname } from '../models/devicePrefs';
import { DEVICE_MODEL_SPECS, resolveDeviceModel, sampleSlotsOf } from '../models/deviceModels';
import { useDeviceConnection } from '../provider/DeviceConnectionProvider';
import { DEMO_DEVICE_NO_BACKUP } from '../provider/demoDeviceTexts';
import { NO_DEVICE_TEXT } from '../provider/noDeviceTexts';
import { DeviceIcon } from '../widgets/icons';
import {
  backupAgeText,
  backupDot,
  devicePicture,
  storageCardFigures,
  type DevicePicture,
} from './deviceInfoFigures';
import { QuickActionsCard, type ToolLink } from './QuickActionsCard';

const DOT_COLOURS = {
  green: 'var(--mantine-color-green-6)',
  amber: 'var(--mantine-color-yellow-6)',
  red: 'var(--mantine-color-red-6)',
};

function Dot({ colour, glow = false }: { colour: string; glow?: boolean }) {
  return (
    <Box
      component="span"
      w={10}
      h={10}
      style={{
        borderRadius: '50%',
        background: colour,
        display: 'inline-block',
        boxShadow: glow ? `0 0 8px ${colour}` : undefined,
      }}
    />
  );
}

function DevicePictureBox({ picture, faded = false }: { picture: DevicePicture; faded?: boolean }) {
  return (
    <Box
      w={132}
      h={168}
      visibleFrom="sm"
      style={faded ? { opacity: 0.4, filter: 'grayscale(0.7)' } : undefined}
    >
      {picture ? (
        <Image src={DEVICE_PICTURES[picture]} alt="" w={132} h={168} fit="contain" />
      ) : (
        <Box
          w={132}
          h={168}
          style={{
            border: '2px dashed var(--mantine-color-gray-5)',
            borderRadius: 8,
            display: 'grid',
            placeItems: 'center',
          }}
        >
          <DeviceIcon name="device" size={40} />
        </Box>
      )}
    </Box>
  );
}

function useFirmwareCheck(): FirmwareCheckResult | null {
  const { state } = useDeviceConnection();
  // The answer is kept with the id of the device it belongs to, so another device (or
  // none) never shows it.
  const [answer, setAnswer] = useState<{ id: string; info: FirmwareCheckResult } | null>(null);
  const lastChecked = useRef<string | null>(null);
  const device = state.isConnected ? state.currentDevice : null;
  const id = device ? device.serial || device.id : null;
  useEffect(() => {
    if (!device || !id) {
      lastChecked.current = null;
      return;
    }
    if (state.isMockMode) return;
    const product = device.product || device.name;
    const current = device.os_version;
    if (id === lastChecked.current || !product || !current) return;
    checkFirmwareUpdate(product, current)
      .then((result) => {
        if (result) {
          setAnswer({ id, info: result });
          if (result.updateAvailable && result.latestVersion) {
            // One notice per version even when the view is opened twice while the page is read.
            notifications.show({
              id: `firmware-update-${result.deviceType}-${result.latestVersion}`,
              title: 'Firmware Update Available',
              message: `v${result.latestVersion} is available for your ${product}`,
              color: 'cyan',
              autoClose: 8000,
              icon: <DeviceIcon name="info" />,
            });
          }
        }
        lastChecked.current = id;
      })
      .catch((error) => console.warn('[DeviceInfo] Firmware check failed:', error));
  }, [device, id, state.isMockMode]);
  return answer && !state.isMockMode && answer.id === id ? answer.info : null;
}

function useLatestBackup(backups: DeviceBackups, serial: string | null): BackupSummary | null {
  const operation = backups.useOperation();
  const previous = useRef(operation);
  const [reload, setReload] = useState(0);
  const [found, setFound] = useState<{ serial: string; summary: BackupSummary | null } | null>(
    null,
  );
  useEffect(() => {
    // A finished backup is read again.
    if (previous.current === 'backup' && operation === 'idle') setReload((n) => n + 1);
    previous.current = operation;
  }, [operation]);
  useEffect(() => {
    if (!serial) return;
    let live = true;
    void backups
      .latest(serial)
      .catch(() => null)
      .then((summary) => live && setFound({ serial, summary }));
    return () => {
      live = false;
    };
  }, [serial, reload, backups]);
  return found && found.serial === serial ? found.summary : null;
}

function NicknameRow({ serial }: { serial: string | null }) {
  // Mounted afresh for every serial (keyed by it), so a new device starts out of editing.
  const [nickname, setNickname] = useState(() => getDevicePrefs(serial).nickname ?? '');
  const [draft, setDraft] = useState('');
  const [editing, setEditing] = useState(false);
  const save = () => {
    const text = draft.trim();
    setDeviceNickname(serial, text);
    setNickname(text);
    setEditing(false);
  };
  if (editing) {
    return (
      <Group gap="xs">
        <TextInput
          size="xs"
          placeholder="My main EP"
          aria-label="Device nickname"
          maxLength={40}
          autoFocus
          value={draft}
          onChange={(e) => setDraft(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
            if (e.key === 'Escape') setEditing(false);
          }}
        />
        <ActionIcon aria-label="Save nickname" variant="light" color="green" onClick={save}>
          <DeviceIcon name="check" />
        </ActionIcon>
        <ActionIcon
          aria-label="Cancel editing nickname"
          variant="light"
          onClick={() => setEditing(false)}
        >
          <DeviceIcon name="close" />
        </ActionIcon>
      </Group>
    );
  }
  return (
    <Group gap="xs">
      {nickname ? (
        <Text>{nickname}</Text>
      ) : (
        <Text c="dimmed" fs="italic">
          Add a nickname
        </Text>
      )}
      <HelpHover
        title="Device Nickname"
        text="Give this device a friendly name. It is stored on this computer only — the device cannot hold it."
      >
        <ActionIcon
          aria-label="Edit device nickname"
          variant="subtle"
          onClick={() => {
            setDraft(nickname);
            setEditing(true);
          }}
        >
          <DeviceIcon name="edit" />
        </ActionIcon>
      </HelpHover>
    </Group>
  );
}

function FirmwareRow({
  osVersion,
  firmware,
}: {
  osVersion: string | undefined;
  firmware: FirmwareCheckResult | null;
}) {
  return (
    <Group gap="xs">
      <Text size="sm">{osVersion ? `Firmware v${osVersion}` : 'Firmware unknown'}</Text>
      {firmware?.updateAvailable && firmware.latestVersion ? (
        <HelpHover
          title="Firmware Update"
          text="A newer firmware version is available. Update your device with the official Teenage Engineering tool."
        >
          <Tooltip label="Opens the official update tool (needs Google Chrome or Edge)">
            <UnstyledButton
              aria-label={`Firmware update available, version ${firmware.latestVersion}. Opens the official update tool.`}
              onClick={() =>
                void openExternalUrl(firmwareUpdateToolUrl()).catch((error) =>
                  console.warn('[DeviceInfo] Could not open the update tool:', error),
                )
              }
            >
              <Badge color="cyan" style={{ cursor: 'pointer' }}>
                Update available → v{firmware.latestVersion}
              </Badge>
            </UnstyledButton>
          </Tooltip>
        </HelpHover>
      ) : firmware && firmware.latestVersion ? (
        <Badge color="green" variant="light">
          Up to date
        </Badge>
      ) : null}
    </Group>
  );
}

function DetailsToggle({ rows }: { rows: ReadonlyArray<[string, string | undefined, boolean]> }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button
        variant="subtle"
        size="compact-xs"
        style={{ alignSelf: 'flex-start' }}
        onClick={() => setOpen((o) => !o)}
        aria-expanded={open}
      >
        Device details
      </Button>
      <Collapse expanded={open}>
        <Stack gap={2}>
          {rows.map(([label, value, mono]) => (
            <Group key={label} gap="xs">
              <Text size="xs" c="dimmed" w={80}>
                {label}
              </Text>
              <Text size="xs" ff={mono ? 'monospace' : undefined}>
                {value || 'Unknown'}
              </Text>
            </Group>
          ))}
        </Stack>
      </Collapse>
    </>
  );
}

/** The sound slots of the connected device's model. */
const slotCountOf = (product: string | undefined) => {
  const slots = sampleSlotsOf(resolveDeviceModel(product));
  return slots.last - slots.first + 1;
};

function StorageCard() {
  const { state } = useDeviceConnection();
  const figures = storageCardFigures(
    state.storageUsed,
    state.storageCapacity,
    state.storageFree,
    state.sampleCount,
    slotCountOf(state.currentDevice?.product ?? state.currentDevice?.sku),
  );
  return (
    <Card withBorder h="100%" data-tour="device-info.storage" data-testid="device-info-storage">
      <HelpHover
        title="Storage"
        text="How much of the device memory is in use, and a rough estimate of how many more samples will fit. After a format or a big delete the device tidies up in the background, so its reported figures can lag for a while — they refresh each time you open this view."
      >
        <Group justify="space-between" mb="xs">
          <Group gap={4}>
            <Text fw={600}>Storage</Text>
            <Tooltip label="After a format or a big delete, the device reclaims space in the background, so these figures can lag until it finishes. They refresh each time you open this view.">
              <span aria-label="Storage figures may lag after a format" role="img">
                <DeviceIcon name="info" size={14} />
              </span>
            </Tooltip>
          </Group>
          {figures && state.sampleCount !== null && (
            <Badge variant="light">
              {state.sampleCount} / {figures.slots} samples
            </Badge>
          )}
        </Group>
      </HelpHover>
      {figures ? (
        <Stack gap={6}>
          <Progress
            value={figures.usedPercent}
            color={
              figures.usedPercent >= 90 ? 'red' : figures.usedPercent >= 75 ? 'yellow' : undefined
            }
            aria-label={`Storage ${Math.round(figures.usedPercent)} percent used`}
          />
          <Text size="sm">
            {figures.usedMb} MB used / {figures.capacityMb} MB total
          </Text>
          <Text size="sm" c="dimmed">
            {figures.freeMb} MB free
          </Text>
          {figures.room !== null && (
            <Text size="sm">
              Room for around {figures.room.toLocaleString()} more{' '}
              {figures.room === 1 ? 'sample' : 'samples'} at your current average size.
            </Text>
          )}
          {figures.usedPercent >= 90 ? (
            <Text size="sm" c="red" role="status" aria-live="polite">
              Storage is nearly full.
            </Text>
          ) : figures.usedPercent >= 75 ? (
            <Text size="sm" c="orange" role="status" aria-live="polite">
              Storage is filling up.
            </Text>
          ) : null}
        </Stack>
      ) : (
        <Text size="sm" c="dimmed">
          Reading storage from the device…
        </Text>
      )}
    </Card>
  );
}

function BackupCard({
  backups,
  serial,
  demo,
}: {
  backups: DeviceBackups;
  serial: string | null;
  demo: boolean;
}) {
  const navigate = useNavigate();
  const latest = useLatestBackup(backups, serial);
  const backupPage = backupRestoreRoute.to({ start: 'backup' });
  const dot = backupDot(latest?.createdAt ?? null);
  return (
    <Card withBorder h="100%" data-tour="device-info.backup">
      <HelpHover
        title="Last Backup"
        text="When you last backed this device up. Regular backups keep your projects and samples safe."
      >
        <Text fw={600} mb="xs">
          Backup
        </Text>
      </HelpHover>
      <Group gap="xs" mb="xs">
        <Dot colour={DOT_COLOURS[dot]} />
        <Text size="sm">
          {latest ? `Device backup: ${backupAgeText(latest.createdAt)}` : 'No device backup yet'}
        </Text>
      </Group>
      {demo ? (
        // Backup refuses the demo device: no button that leads only to that refusal.
        <Text size="sm" c="dimmed" data-testid="device-info-demo-backup">
          {DEMO_DEVICE_NO_BACKUP}
        </Text>
      ) : (
        <>
          {!latest && backupPage && (
            <Text size="sm" c="var(--tm-warning-text)" mb="xs">
              Back up now so you do not lose your work.
            </Text>
          )}
          {backupPage && (
            // In a narrow column at the larger text sizes the label wraps rather than being cut off.
            <Button
              variant="light"
              onClick={() => void navigate(backupPage)}
              styles={{ label: { whiteSpace: 'normal', textAlign: 'center' } }}
            >
              Back Up Now
            </Button>
          )}
        </>
      )}
    </Card>
  );
}

function ConnectedCards() {
  const { state, refreshDeviceStorage } = useDeviceConnection();
  const device = state.currentDevice!;
  const serial = device.serial ?? null;
  const firmware = useFirmwareCheck();
  const model = device.product || device.name;
  const backups = deviceBackups.offered();
  useEffect(() => {
    void refreshDeviceStorage();
  }, [serial, refreshDeviceStorage]);
  return (
    <>
      <Card withBorder data-tour="device-info.identity" data-testid="device-info-identity">
        <Group justify="space-between" align="flex-start" wrap="nowrap">
          <Stack gap={6}>
            {state.isMockMode ? (
              <Alert color="violet" title="Demo device" data-testid="device-info-demo">
                This is a simulated device for tours and demonstrations. No device is connected, and
                nothing here is read from or written to real hardware.
              </Alert>
            ) : (
              <Group gap="xs">
                <Dot colour={DOT_COLOURS.green} glow />
                <Text size="sm" c="var(--tm-status-green-text)">
                  Connected
                </Text>
              </Group>
            )}
            <HelpHover
              title="Device Model"
              text="The model of your connected EP device, read directly over USB MIDI."
            >
              <Title order={2} size="h3">
                {model}
              </Title>
            </HelpHover>
            <NicknameRow key={serial ?? ''} serial={serial} />
            <FirmwareRow osVersion={device.os_version} firmware={firmware} />
            <DetailsToggle
              rows={[
                ['Serial', device.serial, true],
                ['SKU', device.sku, true],
                ['Software', device.sw_version, true],
                ['Bootloader', device.bl_version, true],
                ['Mode', device.mode, false],
              ]}
            />
          </Stack>
          <DevicePictureBox picture={devicePicture(model)} />
        </Group>
      </Card>
      <Grid>
        <Grid.Col span={{ base: 12, md: backups ? 8 : 12 }}>
          <StorageCard />
        </Grid.Col>
        {backups && (
          <Grid.Col span={{ base: 12, md: 4 }}>
            <BackupCard backups={backups} serial={serial} demo={state.isMockMode} />
          </Grid.Col>
        )}
      </Grid>
    </>
  );
}

function NotConnectedCard({ offlineTool }: { offlineTool?: ToolLink }) {
  const navigate = useNavigate();
  const { state } = useDeviceConnection();
  return (
    <Card withBorder data-testid="device-info-disconnected">
      <Group wrap="nowrap" align="flex-start">
        <DevicePictureBox picture={DEVICE_MODEL_SPECS[0].picture} faded />
        <Stack gap="sm">
          <Group gap="xs">
            <Dot colour="var(--mantine-color-gray-6)" />
            <Text fw={600}>{NO_DEVICE_TEXT}</Text>
          </Group>
          {state.error && (
            <Alert color="orange" data-testid="device-connection-error">
              {state.error}
            </Alert>
          )}
          <Text size="sm">
            Tamblewick works without a device connected. Build and edit multisamples in the Sample
            Editor, then connect an EP device via USB to manage files, projects and backups. The
            connection indicator in the top-right turns green when a device is connected.
          </Text>
          {offlineTool && (
            <Button variant="light" w="fit-content" onClick={() => void navigate(offlineTool.path)}>
              {offlineTool.label}
            </Button>
          )}
        </Stack>
      </Group>
    </Card>
  );
}

export interface DeviceInfoViewProps {
  /** Drawn above the device's cards (the app's getting-started card). */
  top?: ReactNode;
  /** The tool offered to someone without a device; no button when absent. */
  offlineTool?: ToolLink;
  /** The quick links to the tools used most. */
  quickLinks?: readonly ToolLink[];
}

export function DeviceInfoView({ top, offlineTool, quickLinks = [] }: DeviceInfoViewProps) {
  const { state } = useDeviceConnection();
  const connected = state.isConnected && state.currentDevice !== null;
  return (
    <Stack p="md" gap="md">
      <Title order={1} size="h2">
        Device Info
      </Title>
      {top}
      {connected ? <ConnectedCards /> : <NotConnectedCard offlineTool={offlineTool} />}
      <QuickActionsCard links={quickLinks} />
    </Stack>
  );
}
