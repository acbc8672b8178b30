// Entry of the front end: the style sheet, then the page root inside the layout around every
// page (the context-menu blocker and the providers).
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './app/styles.css';
import './locales/i18n';
import { DisableContextMenu } from './app/DisableContextMenu';
import { Providers } from './app/Providers';
import { PageRoot } from './app/PageRoot';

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
