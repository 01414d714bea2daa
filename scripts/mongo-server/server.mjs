// The MongoDB-wire test server: an in-memory server on a loopback port.
// Usage: node server.mjs PORT   (prints "READY <uri>" once it listens)
const { CongoServer } = await import('@push.rocks/smartmongo/dist_ts/congodb/index.js');

const port = Number(process.argv[2]);
if (!Number.isInteger(port) || port <= 0) {
  console.error('usage: node server.mjs PORT');
  process.exit(2);
}
const server = new CongoServer({ host: '127.0.0.1', port, storage: 'memory' });
await server.start();
console.log(`READY ${server.getConnectionUri()}`);

const stop = async () => { await server.stop(); process.exit(0); };
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
