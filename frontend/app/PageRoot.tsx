// The page's component: a full-size main element with the application state around the main
// page, and "Loading..." until the first text table has arrived (so no screen ever shows bare
// translation keys) or while a lazy part of the page is still on its way.
import { Suspense, useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { MouseContextProvider } from '../state';
import { MainPage } from './MainPage';
import { StorageFailureNotice } from './StorageNotice';

export const fillMainStyle: CSSProperties = {
  width: '100%', height: '100%', minHeight: 0, margin: 0, padding: 0, display: 'flex', flexDirection: 'column',
};

const loadingStyle: CSSProperties = { display: 'flex', alignItems: 'center', justifyContent: 'center', height: '100vh' };

function Loading() {
  return <div style={loadingStyle}>Loading...</div>;
}

/** Shows its children once the texts were ready one time; later language loads keep them shown. */
function FirstTexts({ children }: { children: ReactNode }) {
  const { ready } = useTranslation();
  const [shown, setShown] = useState(ready);
  useEffect(() => {
    if (ready) setShown(true);
  }, [ready]);
  return shown || ready ? children : <Loading />;
}

export function PageRoot() {
  return (
    <main style={fillMainStyle}>
      <MouseContextProvider>
        <Suspense fallback={<Loading />}>
          <FirstTexts>
            <StorageFailureNotice />
            <MainPage />
          </FirstTexts>
        </Suspense>
      </MouseContextProvider>
    </main>
  );
}
