// The UI's own entry, built by the device end-to-end test the way the UI itself is built.
import '../../ui/shell/main';
