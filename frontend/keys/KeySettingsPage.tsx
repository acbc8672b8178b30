// Panel of the key settings tab; the button assignment screen takes this place.
export function KeySettingsPage() {
  return <div data-panel="key-settings" style={{ height: '100%', minHeight: 0 }} />;
}
