// The preview of the song set up to split, decoded in pieces as it arrives (none during a
// split or its results); a preview refused before reading says why, and a length found on
// the way is the song's when none was known. A newer source wins over one still decoding.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { hostFs } from '../host';
import { PreviewRefusedError } from './limits';
import { decodePreviewArriving, loadSourcePreview } from './previewCache';

export function useSourcePreview(
  source: { path: string; name: string } | null,
  sourceDuration: number | null,
  setSourceDuration: Dispatch<SetStateAction<number | null>>,
  busyElsewhere: boolean,
  /** Raised to decode the same song again. */
  previewRound: number,
) {
  const [previewBuffer, setPreviewBuffer] = useState<AudioBuffer | null>(null);
  const [decoding, setDecoding] = useState(false);
  const [previewUnavailable, setPreviewUnavailable] = useState(false);
  const [previewRefusal, setPreviewRefusal] = useState<string | null>(null);
  const previewRequest = useRef(0);

  useEffect(() => {
    const mine = ++previewRequest.current;
    void (async () => {
      // Let the reset land after this render, so a quick succession of sources never flickers.
      await Promise.resolve();
      if (mine !== previewRequest.current) return;
      setPreviewBuffer(null);
      setPreviewUnavailable(false);
      setPreviewRefusal(null);
      setDecoding(!!source && !busyElsewhere);
      if (!source || busyElsewhere) return;
      try {
        const name = source.path.slice(
          Math.max(source.path.lastIndexOf('/'), source.path.lastIndexOf('\\')) + 1,
        );
        const buffer = await loadSourcePreview(
          source.path,
          hostFs,
          (arriving) => decodePreviewArriving(arriving, name),
          sourceDuration,
        );
        if (mine !== previewRequest.current) return;
        setPreviewBuffer(buffer);
        setSourceDuration((d) => d ?? buffer.duration);
      } catch (error) {
        if (mine !== previewRequest.current) return;
        setPreviewUnavailable(true);
        if (error instanceof PreviewRefusedError) {
          setPreviewRefusal(error.message);
          // A length found on the way (frames counted) is the song's, when none was known.
          const found = error.seconds;
          if (found !== null) setSourceDuration((d) => d ?? found);
        }
      } finally {
        if (mine === previewRequest.current) setDecoding(false);
      }
    })();
  }, [source?.path, busyElsewhere, previewRound]); // eslint-disable-line react-hooks/exhaustive-deps

  return { previewBuffer, decoding, previewUnavailable, previewRefusal };
}
