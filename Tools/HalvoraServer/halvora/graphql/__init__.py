"""GraphQL: the schema, the query-text grammar and the engine that answers
a parsed query from the fixture world."""
