// Entry of the front end: the style sheet, then the page root inside the layout around every
// page (the context-menu blocker and the providers). A stored background other than the
// default starts its file's fetch at once, alongside the first text table.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './app/styles.css';
import './locales/i18n';
import { DisableContextMenu } from './app/DisableContextMenu';
import { Providers } from './app/Providers';
import { PageRoot } from './app/PageRoot';
import { readHomeBackground } from './app/homeBackgrounds';
import { loadScene } from './backgrounds/BackgroundScene';

void loadScene(readHomeBackground()).catch(() => {});

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <DisableContextMenu />
      <Providers>
        <PageRoot />
      </Providers>
    </StrictMode>,
  );
}
