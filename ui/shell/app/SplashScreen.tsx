import {
  Box,
  Group,
  Image,
  Modal,
  Progress,
  Stack,
  Text,
  Title,
  useComputedColorScheme,
} from '@mantine/core';
import { useReducedMotion } from '@mantine/hooks';
import { useEffect, useState } from 'react';
import { getVersion } from '../../host';
import { PRODUCT_NAME } from '../../core/settings/constants';
import mark from '../assets/velloran-mark.svg';
import { SPLASH_PICTURES, readLastConnectedModel, splashDeviceIndex } from './splashDevice';

export function SplashScreen({ opened, onComplete }: { opened: boolean; onComplete: () => void }) {
  const reduced = useReducedMotion() ?? false;
  const scheme = useComputedColorScheme('dark');
  const [known] = useState(() => splashDeviceIndex(readLastConnectedModel()));
  const [picture, setPicture] = useState(known ?? 0);
  const [fadedIn, setVisible] = useState(false);
  const [progressed, setProgress] = useState(0);
  // With reduced motion the card shows at once and complete.
  const visible = reduced || fadedIn;
  const progress = reduced ? 100 : progressed;
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    getVersion().then(setVersion, () => setVersion('0.0.0-dev'));
  }, []);

  useEffect(() => {
    if (!opened) return;
    const timers: ReturnType<typeof setTimeout>[] = [];
    if (reduced) {
      timers.push(setTimeout(onComplete, 500));
      return () => timers.forEach(clearTimeout);
    }
    timers.push(setTimeout(() => setVisible(true), 100));
    const bar = setInterval(() => setProgress((p) => Math.min(100, p + 6)), 100);
    const cycle =
      known === null
        ? setInterval(() => setPicture((i) => Math.min(SPLASH_PICTURES.length - 1, i + 1)), 550)
        : null;
    timers.push(setTimeout(() => setVisible(false), 1700));
    timers.push(setTimeout(onComplete, 2000));
    return () => {
      timers.forEach(clearTimeout);
      clearInterval(bar);
      if (cycle) clearInterval(cycle);
    };
  }, [opened, reduced, known, onComplete]);

  const gradient =
    scheme === 'dark'
      ? 'linear-gradient(160deg, #1b2530 0%, #0f1419 100%)'
      : 'linear-gradient(160deg, #ffffff 0%, #e8eef3 100%)';

  return (
    <Modal
      opened={opened}
      onClose={() => undefined}
      withCloseButton={false}
      closeOnClickOutside={false}
      closeOnEscape={false}
      centered
      size={520}
      padding={0}
      transitionProps={{ duration: 0 }}
      styles={{ content: { background: 'transparent', boxShadow: 'none' } }}
    >
      <Box
        data-testid="splash"
        p="xl"
        style={{
          background: gradient,
          borderRadius: 12,
          opacity: visible ? 1 : 0,
          transition: reduced ? undefined : 'opacity 300ms ease',
        }}
      >
        <Stack align="center" gap="sm">
          <Box pos="relative" w={240} h={160}>
            {SPLASH_PICTURES.map((src, i) => (
              <Image
                key={src}
                src={src}
                alt=""
                pos="absolute"
                inset={0}
                style={{
                  opacity: i === picture ? 1 : 0,
                  transition: reduced ? undefined : 'opacity 300ms ease',
                }}
              />
            ))}
          </Box>
          <Title order={1}>{PRODUCT_NAME}</Title>
          <Group gap={6}>
            <Image src={mark} w={18} h={18} alt="" />
            <Text size="sm">Velloran Studio</Text>
          </Group>
          <Text size="sm" c="dimmed">
            Grown-up software for Teenage Engineering devices
          </Text>
          {version && (
            <Text size="xs" c="dimmed">
              v{version}
            </Text>
          )}
          <Progress value={progress} w="100%" aria-label="Loading application" />
          <Text size="xs" c="dimmed">
            Not affiliated with or endorsed by Teenage Engineering AB
          </Text>
        </Stack>
      </Box>
    </Modal>
  );
}
