// Holds the one auto-sampler session of the app, so it survives switching pages, and hands it
// with its derived values to every auto-sampler screen.
import { createContext, useContext, useEffect, useMemo, useReducer, type ReactNode } from 'react';
import { registerRecoverableTool, type RecoverableSession, type SessionFinding } from '../../core';
import { deriveAutoSamplerStatus, type AutoSamplerStatus } from './derive';
import { autoSamplerReducer } from './reducer';
import { INITIAL_AUTO_SAMPLER_STATE, type AutoSamplerAction, type AutoSamplerState } from './types';
import { useAutoSamplerPreferenceSync } from './usePreferenceSync';
import {
  summariseAutoSamplerSession,
  useAutoSamplerSessionRecovery,
  type FinishedSample,
} from './useSessionRecovery';
import { useAutoSamplerTelemetry } from './useTelemetry';

export interface AutoSamplerContextValue extends AutoSamplerStatus {
  state: AutoSamplerState;
  dispatch: React.Dispatch<AutoSamplerAction>;
  recoverSession(session: RecoverableSession): Promise<void>;
  checkForRecoverableSession(): Promise<SessionFinding | null>;
  /** Saves the session with this note's finished audio; answers once it is written. */
  keepFinishedSample(midiNote: number, done: FinishedSample): Promise<void>;
}

export const AutoSamplerContext = createContext<AutoSamplerContextValue | null>(null);

export function AutoSamplerProvider({ children }: { children: ReactNode }) {
  const [state, dispatch] = useReducer(autoSamplerReducer, INITIAL_AUTO_SAMPLER_STATE);
  useAutoSamplerPreferenceSync(state.config, dispatch);
  const status = useMemo(() => deriveAutoSamplerStatus(state), [state]);
  const { recoverSession, checkForRecoverableSession, keepFinishedSample } =
    useAutoSamplerSessionRecovery(state, dispatch, status.completedSamples);
  useAutoSamplerTelemetry(state, status.completedSamples);

  useEffect(() => {
    // The start-up recovery offer reaches the session through the registry.
    registerRecoverableTool('autosampler', {
      checkForRecoverableSession,
      recoverSession,
      summarise: summariseAutoSamplerSession,
    });
    return () => registerRecoverableTool('autosampler', null);
  }, [checkForRecoverableSession, recoverSession]);

  const {
    completedSamples,
    errorSamples,
    isSessionComplete,
    configValidationError,
    canStartSession,
  } = status;
  const value = useMemo<AutoSamplerContextValue>(
    () => ({
      state,
      dispatch,
      completedSamples,
      errorSamples,
      isSessionComplete,
      configValidationError,
      canStartSession,
      recoverSession,
      checkForRecoverableSession,
      keepFinishedSample,
    }),
    [
      state,
      completedSamples,
      errorSamples,
      isSessionComplete,
      configValidationError,
      canStartSession,
      recoverSession,
      checkForRecoverableSession,
      keepFinishedSample,
    ],
  );
  return <AutoSamplerContext.Provider value={value}>{children}</AutoSamplerContext.Provider>;
}

export function useAutoSampler(): AutoSamplerContextValue {
  const value = useContext(AutoSamplerContext);
  if (!value) throw new Error('useAutoSampler must be used within AutoSamplerProvider');
  return value;
}
