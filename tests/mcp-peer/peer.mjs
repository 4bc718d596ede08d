// The tool server's test peer: the official MCP TypeScript SDK client. It spawns the command given on
// its own command line (python -m orvela.server) with this process's whole environment (the SDK's
// stdio transport otherwise gives a child only a minimal one), then answers one JSON command per input
// line with one JSON line on its output:
//   {"op": "info"}                                  server name, version, instructions
//   {"op": "list"}                                  the tools as listed
//   {"op": "call", "name": N, "arguments": {...}}   the call's result (content, isError)
//   {"op": "ping"}                                  {}
// A failed command answers {"error": message}. The end of the input closes the client and the server.
import { createInterface } from "node:readline";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [command, ...args] = process.argv.slice(2);
const transport = new StdioClientTransport({ command, args, env: { ...process.env }, stderr: "inherit" });
const client = new Client({ name: "orvela-test-peer", version: "1.0.0" });
await client.connect(transport);

const ops = {
  info: async () => ({ server: client.getServerVersion(), instructions: client.getInstructions() ?? null }),
  list: async () => (await client.listTools()).tools,
  call: async (c) => await client.callTool({ name: c.name, arguments: c.arguments ?? {} }, undefined, { timeout: 600000 }),
  ping: async () => await client.ping(),
};

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (!line.trim()) continue;
  let reply;
  try {
    const c = JSON.parse(line);
    reply = await ops[c.op](c);
  } catch (e) {
    reply = { error: String(e && e.message ? e.message : e) };
  }
  process.stdout.write(JSON.stringify(reply) + "\n");
}
await client.close();
