// The page's component: a full-size main element with the application state around the main
// page, and "Loading..." while a lazy part of the page is still on its way.
import { Suspense, type CSSProperties } from 'react';
import { MouseContextProvider } from '../state';
import { MainPage } from './MainPage';

export const fillMainStyle: CSSProperties = {
  width: '100%', height: '100%', minHeight: 0, margin: 0, padding: 0, display: 'flex', flexDirection: 'column',
};

const loadingStyle: CSSProperties = { display: 'flex', alignItems: 'center', justifyContent: 'center', height: '100vh' };

export function PageRoot() {
  return (
    <main style={fillMainStyle}>
      <MouseContextProvider>
        <Suspense fallback={<div style={loadingStyle}>Loading...</div>}>
          <MainPage />
        </Suspense>
      </MouseContextProvider>
    </main>
  );
}
