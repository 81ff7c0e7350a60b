// Three clicks on the version, each within 500 ms of the one before, switch beta-tester
// mode on.
export function createTripleClickCounter(onTriple: () => void, windowMs = 500) {
  let count = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  return () => {
    clearTimeout(timer);
    count += 1;
    if (count >= 3) {
      count = 0;
      onTriple();
      return;
    }
    timer = setTimeout(() => {
      count = 0;
    }, windowMs);
  };
}
