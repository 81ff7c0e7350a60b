// A count per label shown as a bar chart, or as a table at the user's choice.
import { Button, Table } from '@mantine/core';
import { useState } from 'react';
import { StatBarChart } from './StatBarChart';

export interface CountsChartOrTableProps {
  rows: Array<{ label: string; value: number }>;
  labelHead: string;
  chartLabel: string;
  horizontal?: boolean;
  height: number;
}

export function CountsChartOrTable({
  rows,
  labelHead,
  chartLabel,
  horizontal,
  height,
}: CountsChartOrTableProps) {
  const [asTable, setAsTable] = useState(false);
  return (
    <>
      <Button variant="subtle" size="xs" w="fit-content" onClick={() => setAsTable((v) => !v)}>
        {asTable ? 'View as chart' : 'View as table'}
      </Button>
      {asTable ? (
        <CountTable head={labelHead} rows={rows} />
      ) : (
        <StatBarChart
          horizontal={horizontal}
          height={height}
          valueName="Projects"
          ariaLabel={chartLabel}
          data={rows}
        />
      )}
    </>
  );
}

export function CountTable({
  head,
  rows,
}: {
  head: string;
  rows: Array<{ label: string; value: number }>;
}) {
  return (
    <Table striped>
      <Table.Thead>
        <Table.Tr>
          <Table.Th>{head}</Table.Th>
          <Table.Th>Projects</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {rows.map(({ label, value }, i) => (
          <Table.Tr key={`${label}-${i}`}>
            <Table.Td>{label}</Table.Td>
            <Table.Td>{value}</Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}
