// The UI's own entry with the device connection registered first: used by the device
// end-to-end test only while the shell's entry does not import the registration itself.
import "../../ui/device/register";
import "../../ui/shell/main";
