import { useCallback, useEffect, useRef, useState } from 'react';
import {
  clearAllDeviceCaches,
  clearAllSampleCaches,
  clearDeviceCache,
  getAllSampleCacheStats,
} from '../app/integrations';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { notify } from './notify';

export interface ShownCacheStats {
  cachedCount: number;
  cachedSize: number;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function useCacheSettings(isConnected: boolean, serial: string | null) {
  const [cacheStats, setStats] = useState<ShownCacheStats>({ cachedCount: 0, cachedSize: 0 });
  const [loadingStats, setLoading] = useState(true);
  const [clearingCache, setClearing] = useState(false);
  const [clearProgress, setProgress] = useState(0);
  const [clearStatus, setStatus] = useState('');
  const busy = useRef(false);

  const load = useCallback(async () => {
    busy.current = true;
    try {
      const s = await getAllSampleCacheStats();
      setStats({ cachedCount: s.cachedCount, cachedSize: s.cachedSize });
    } catch (error) {
      console.error('Failed to load cache stats:', error);
    } finally {
      setLoading(false);
      busy.current = false;
    }
  }, []);

  useEffect(() => {
    void Promise.resolve().then(load);
    if (!isConnected) return;
    const t = setInterval(() => !busy.current && void load(), 2000);
    return () => clearInterval(t);
  }, [isConnected, load]);

  const handleSyncNow = useCallback(async () => {
    if (!isConnected || !serial) return;
    try {
      await clearDeviceCache(serial);
      void appAnalytics.trackCacheSyncForced();
      notify(
        'blue',
        'Syncing with Device',
        'Refreshing all file listings and metadata from device...',
      );
      window.dispatchEvent(new Event('force-cache-sync'));
    } catch (error) {
      console.error('Failed to sync:', error);
      notify('red', 'Sync Failed', 'Could not clear device cache.  Please try again.');
    }
  }, [isConnected, serial]);

  const handleClearCache = useCallback(async () => {
    setClearing(true);
    busy.current = true;
    setProgress(0);
    setStatus('Preparing to clear cache...');
    const ticker = setInterval(() => setProgress((p) => Math.min(90, p + 10)), 100);
    try {
      setStatus('Clearing cache...');
      await clearAllSampleCaches();
      await clearAllDeviceCaches();
      void appAnalytics.trackCacheCleared('all');
      clearInterval(ticker);
      setProgress(100);
      setStatus('Cache cleared successfully');
      await sleep(500);
      setStatus('Reloading cache statistics...');
      await load();
      setStatus('Complete');
      await sleep(800);
    } catch (error) {
      console.error('Failed to clear cache:', error);
      setStatus('Error clearing cache');
      await sleep(2000);
    } finally {
      clearInterval(ticker);
      setProgress(0);
      setStatus('');
      setClearing(false);
      busy.current = false;
    }
  }, [load]);

  return {
    cacheStats,
    loadingStats,
    clearingCache,
    clearProgress,
    clearStatus,
    handleSyncNow,
    handleClearCache,
  };
}
