// Model key of the one supported mouse, and the map from it to its descriptor entry;
// both belong to the device model and stand here beside the host helpers.
export { DEVICE_ID, DESCRIPTOR_IDS } from '../model/descriptor';
