// The device page's left column: the device's name, the create and import buttons and the
// list of profiles.
import { useEffect, useState } from 'react';
import { ProfileCreateImportBar } from './ProfileCreateImportBar';
import { ProfileList } from './ProfileList';
import { useMouseState, useReadMouseState } from './mouseState';
import './settings.css';

/** Name shown until the sidebar has first read the state's device name. */
const PLACEHOLDER_NAME = 'R5 A';

export function ProfileSidebar() {
  const read = useReadMouseState();
  const deviceName = useMouseState((s) => s.deviceName);
  const deviceId = useMouseState((s) => s.deviceId);
  const empty = useMouseState((s) => (s.profile?.profiles.length ?? 0) === 0);
  const [shownName, setShownName] = useState(PLACEHOLDER_NAME);

  useEffect(() => setShownName(deviceName), [deviceName]);
  useEffect(() => {
    if (empty && deviceId) read().profile.initProfiles(deviceId);
  }, [empty, deviceId, read]);

  return (
    <div className="profile-sidebar" data-testid="profile-sidebar">
      <div className="profile-sidebar-device">
        <span className="profile-sidebar-dot" />
        <span className="profile-sidebar-name" title={shownName}>
          {shownName}
        </span>
      </div>
      <div className="profile-sidebar-divider" />
      <ProfileCreateImportBar />
      <ProfileList />
    </div>
  );
}
