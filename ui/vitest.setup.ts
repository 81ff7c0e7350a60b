// Every test gets a fresh in-memory IndexedDB.
import 'fake-indexeddb/auto';
import { configure } from '@testing-library/dom';
import { stubMatchMedia } from './core/testing/matchMedia';

// A render on a busy machine can take seconds: findBy* and waitFor keep looking for up to
// ten (they return as soon as what they wait for is there).
configure({ asyncUtilTimeout: 10_000 });

// Mantine's media-query hooks read matchMedia, which happy-dom lacks: every query misses.
stubMatchMedia();
