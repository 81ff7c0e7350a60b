// "Choose a Sample from the Library": the library's packs with their samples, one of which
// becomes the song to split.
import {
  Accordion,
  Alert,
  Button,
  Group,
  Loader,
  Modal,
  ScrollArea,
  Stack,
  Text,
} from '@mantine/core';
import { useEffect, useState } from 'react';
import { getPackEntry, type SamplePackSummary, listSamplePacks } from '../library';

export function LibrarySamplePicker(props: {
  open: boolean;
  onClose(): void;
  onSelect(name: string, bytes: Uint8Array): void;
}) {
  const [packs, setPacks] = useState<SamplePackSummary[] | null>(null);
  const [loadingId, setLoadingId] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    if (!props.open) return;
    let alive = true;
    // A library that cannot be read lists no packs.
    void listSamplePacks()
      .catch(() => [] as SamplePackSummary[])
      .then((all) => {
        if (alive) setPacks(all.filter((p) => p.sampleCount > 0));
      });
    return () => {
      alive = false;
      setPacks(null);
      setFailed(false);
      setLoadingId(null);
    };
  }, [props.open]);

  const choose = async (packId: string, sampleId: string, name: string) => {
    setLoadingId(sampleId);
    setFailed(false);
    try {
      const entry = await getPackEntry(packId, sampleId);
      if (!entry) throw new Error('missing');
      props.onSelect(name, entry.audioData);
      props.onClose();
    } catch {
      setFailed(true);
    } finally {
      setLoadingId(null);
    }
  };

  return (
    <Modal
      opened={props.open}
      onClose={props.onClose}
      title="Choose a Sample from the Library"
      size="lg"
    >
      {packs === null ? (
        <Group justify="center" p="md">
          <Loader aria-label="Loading sample packs" />
        </Group>
      ) : packs.length === 0 ? (
        <Text size="sm">
          Your library has no sample packs yet. Save samples to the library from the Sample Editor
          or Batch Processor first.
        </Text>
      ) : (
        <Stack>
          {failed && <Alert color="red">Could not load that sample. Try another one.</Alert>}
          <ScrollArea.Autosize mah={420}>
            <Accordion multiple>
              {packs.map((pack) => (
                <Accordion.Item key={pack.id} value={pack.id}>
                  <Accordion.Control>
                    {pack.name} · {pack.sampleCount} {pack.sampleCount === 1 ? 'sample' : 'samples'}
                  </Accordion.Control>
                  <Accordion.Panel>
                    <Stack gap={4}>
                      {pack.sampleSummaries.map((sample) => (
                        <Group key={sample.id} justify="space-between" wrap="nowrap">
                          <Text size="sm" truncate>
                            {sample.name}
                          </Text>
                          <Button
                            size="xs"
                            variant="default"
                            aria-label={`Choose ${sample.name}`}
                            loading={loadingId === sample.id}
                            disabled={loadingId !== null && loadingId !== sample.id}
                            onClick={() => void choose(pack.id, sample.id, sample.name)}
                          >
                            Choose
                          </Button>
                        </Group>
                      ))}
                    </Stack>
                  </Accordion.Panel>
                </Accordion.Item>
              ))}
            </Accordion>
          </ScrollArea.Autosize>
        </Stack>
      )}
    </Modal>
  );
}
