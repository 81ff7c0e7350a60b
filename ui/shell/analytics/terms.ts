// The record of the terms of use being accepted, kept in localStorage.
const TERMS_KEY = 'tamblewick_terms_accepted';

interface TermsRecord {
  accepted: boolean;
  acceptedAt: string;
}

function read(): TermsRecord | null {
  const text = localStorage.getItem(TERMS_KEY);
  if (!text) return null;
  const r = JSON.parse(text) as Partial<TermsRecord>;
  return r.accepted === true && typeof r.acceptedAt === 'string'
    ? { accepted: true, acceptedAt: r.acceptedAt }
    : null;
}

export async function hasAcceptedTerms(): Promise<boolean> {
  try {
    return read() !== null;
  } catch (error) {
    console.error('Failed to read terms acceptance:', error);
    return false;
  }
}

export async function markTermsAccepted(now = new Date()): Promise<void> {
  try {
    const record: TermsRecord = { accepted: true, acceptedAt: now.toISOString() };
    localStorage.setItem(TERMS_KEY, JSON.stringify(record));
  } catch (error) {
    console.error('Failed to store terms acceptance:', error);
  }
}

export async function getTermsAcceptedAt(): Promise<string | null> {
  try {
    return read()?.acceptedAt ?? null;
  } catch {
    return null;
  }
}
