// A titled card of the performance panel: title, description, then the setting's controls.
import type { ReactNode } from 'react';

export interface SettingCardProps {
  title: ReactNode;
  description: ReactNode;
  children?: ReactNode;
}

export function SettingCard({ title, description, children }: SettingCardProps) {
  return (
    <section className="setting-card">
      <h3 className="setting-card-title">{title}</h3>
      <p className="setting-card-description">{description}</p>
      {children}
    </section>
  );
}
