// Wraps every page in the component kit's provider with the app theme, forced dark, and mounts
// the toast container (top right, at most 350px wide; each notice sets its own duration).
import type { ReactNode } from 'react';
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { appCssVariables, appTheme } from './appTheme';

/** Default duration of a notice, in milliseconds, where a screen gives none. */
export const NOTICE_MS = 3000;

export function Providers({ children }: { children: ReactNode }) {
  return (
    <MantineProvider theme={appTheme} forceColorScheme="dark" cssVariablesResolver={appCssVariables}>
      <Notifications position="top-right" containerWidth={350} autoClose={NOTICE_MS} zIndex={1000} />
      {children}
    </MantineProvider>
  );
}
