// JSON text that must hold an object, as every patch record here does. Texts nested
// deeper than any record needs are refused before the parser sees them.
import { MAX_JSON_DEPTH, jsonNestsDeeperThan } from '../../core/outside/boundedJson';
import { readerWork } from './readerWork';
import { errorText } from '../../core';

export type JsonRecordResult =
  { ok: true; value: Record<string, unknown> } | { ok: false; error: string };

export function parseJsonRecord(text: string): JsonRecordResult {
  if (jsonNestsDeeperThan(text)) {
    return { ok: false, error: `the JSON nests deeper than ${MAX_JSON_DEPTH} levels` };
  }
  readerWork.jsonCharsParsed += text.length;
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
      return { ok: false, error: 'the JSON is not an object' };
    }
    return { ok: true, value: value as Record<string, unknown> };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}

/** The record, or undefined when the text is not a JSON object. */
export function jsonRecordOrNothing(text: string): Record<string, unknown> | undefined {
  const parsed = parseJsonRecord(text);
  return parsed.ok ? parsed.value : undefined;
}
