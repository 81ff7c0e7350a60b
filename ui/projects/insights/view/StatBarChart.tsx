// The one bar chart Insights draws with; every chart on the screen goes through it.
import '@mantine/charts/styles.css';
import { BarChart } from '@mantine/charts';

export interface StatBarChartProps {
  data: Array<{ label: string; value: number }>;
  /** Bars grow sideways, for long labels such as sound names. */
  horizontal?: boolean;
  height: number;
  valueName: string;
  ariaLabel: string;
}

export function StatBarChart({
  data,
  horizontal,
  height,
  valueName,
  ariaLabel,
}: StatBarChartProps) {
  return (
    <div role="img" aria-label={ariaLabel}>
      <BarChart
        h={height}
        data={data.map(({ label, value }) => ({ label, [valueName]: value }))}
        dataKey="label"
        orientation={horizontal ? 'vertical' : 'horizontal'}
        series={[{ name: valueName, color: 'var(--mantine-primary-color-filled)' }]}
        yAxisProps={horizontal ? { width: 120 } : undefined}
        gridAxis="none"
        tickLine="none"
        withTooltip
        tooltipAnimationDuration={150}
      />
    </div>
  );
}
