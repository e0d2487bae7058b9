--
-- Dossiva database, version 5: stored text vectors for the full-text search, and the
-- indexes that let the incident list's count, charts and deep pages read an index
-- instead of the table.
--

-- The text vectors of the descriptions and the notes, stored beside them: one per
-- configuration the system language can name (english, portuguese, spanish), so that
-- the search stays right and on an index whichever language the administrator sets.
-- Stored, a vector costs next to nothing to test against a query, so a search in
-- date order can walk the dates and test each row while the words are frequent
-- enough, and otherwise collect the matches from the text index. The search's
-- queries join words with "and" only, so the vectors are kept without positions
-- (strip), which answers them alike in less room.
--
-- The indexes over the expressions go first, so that the table's rewrite does not
-- compute them again.
DROP INDEX public.incidents_idx_live_descriptions_english;
DROP INDEX public.incidents_idx_live_descriptions_portuguese;
DROP INDEX public.incidents_idx_live_descriptions_spanish;
DROP INDEX public.incidents_idx_live_notes_english;
DROP INDEX public.incidents_idx_live_notes_portuguese;
DROP INDEX public.incidents_idx_live_notes_spanish;
DROP INDEX public.incidents_idx_live_occurred_date;
ALTER TABLE public.incidents
    ADD COLUMN descriptions_tsv_english tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('english'::regconfig, descriptions))) STORED,
    ADD COLUMN descriptions_tsv_portuguese tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('portuguese'::regconfig, descriptions))) STORED,
    ADD COLUMN descriptions_tsv_spanish tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('spanish'::regconfig, descriptions))) STORED,
    ADD COLUMN notes_tsv_english tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('english'::regconfig, notes))) STORED,
    ADD COLUMN notes_tsv_portuguese tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('portuguese'::regconfig, notes))) STORED,
    ADD COLUMN notes_tsv_spanish tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('spanish'::regconfig, notes))) STORED;

-- The full-text indexes now index the stored vectors (the lexemes the expressions of
-- version 4 computed), for the live incidents only.
CREATE INDEX incidents_idx_live_descriptions_english ON public.incidents
    USING gin (descriptions_tsv_english)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_portuguese ON public.incidents
    USING gin (descriptions_tsv_portuguese)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_spanish ON public.incidents
    USING gin (descriptions_tsv_spanish)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_english ON public.incidents
    USING gin (notes_tsv_english)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_portuguese ON public.incidents
    USING gin (notes_tsv_portuguese)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_spanish ON public.incidents
    USING gin (notes_tsv_spanish)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The list in date order carries the ids and the types (for a user's permitted
-- types), so that a deep page finds its ids on the index alone before it reads its
-- fifty rows.
CREATE INDEX incidents_idx_live_occurred_date ON public.incidents
    USING btree (occurred_date) INCLUDE (id, type_id)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The count and the charts count the live incidents (per type, per priority) before
-- they join any name: read on this index alone.
CREATE INDEX incidents_idx_live_type_id_priority_id ON public.incidents
    USING btree (type_id, priority_id)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The live incidents counted per type and priority, kept by the incidents' triggers
-- in the same transaction as every change: the list's count and its charts without a
-- filter (but the user's permitted types) add these up instead of reading a million
-- index entries. Live is what the list shows: the latest revision, not deleted. A
-- priority may be null, and null is one key here like any other.
CREATE TABLE public.incident_live_counts (
    type_id uuid NOT NULL,
    priority_id uuid,
    live bigint NOT NULL,
    CONSTRAINT incident_live_counts_key UNIQUE NULLS NOT DISTINCT (type_id, priority_id)
);

-- One statement's change: the rows it made live less the rows it took out, summed per
-- key and applied in key order (concurrent writers then take the count rows' locks in
-- the same order).
CREATE FUNCTION public.incident_live_counts_change() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    DELETE FROM public.incident_live_counts;
  ELSIF TG_OP = 'INSERT' THEN
    INSERT INTO public.incident_live_counts AS c (type_id, priority_id, live)
      SELECT n.type_id, n.priority_id, count(*) FROM new_rows n
       WHERE n.child_id IS NULL AND n.delete_date IS NULL
       GROUP BY n.type_id, n.priority_id ORDER BY n.type_id, n.priority_id
      ON CONFLICT (type_id, priority_id) DO UPDATE SET live = c.live + excluded.live;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO public.incident_live_counts AS c (type_id, priority_id, live)
      SELECT o.type_id, o.priority_id, -count(*) FROM old_rows o
       WHERE o.child_id IS NULL AND o.delete_date IS NULL
       GROUP BY o.type_id, o.priority_id ORDER BY o.type_id, o.priority_id
      ON CONFLICT (type_id, priority_id) DO UPDATE SET live = c.live + excluded.live;
  ELSE
    INSERT INTO public.incident_live_counts AS c (type_id, priority_id, live)
      SELECT d.type_id, d.priority_id, sum(d.change) FROM (
               SELECT n.type_id, n.priority_id, 1 AS change FROM new_rows n
                WHERE n.child_id IS NULL AND n.delete_date IS NULL
               UNION ALL
               SELECT o.type_id, o.priority_id, -1 FROM old_rows o
                WHERE o.child_id IS NULL AND o.delete_date IS NULL) d
       GROUP BY d.type_id, d.priority_id HAVING sum(d.change) <> 0 ORDER BY d.type_id, d.priority_id
      ON CONFLICT (type_id, priority_id) DO UPDATE SET live = c.live + excluded.live;
  END IF;
  RETURN NULL;
END;
$$;

CREATE TRIGGER incident_live_counts_insert
    AFTER INSERT ON public.incidents
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION public.incident_live_counts_change();
CREATE TRIGGER incident_live_counts_update
    AFTER UPDATE ON public.incidents
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION public.incident_live_counts_change();
CREATE TRIGGER incident_live_counts_delete
    AFTER DELETE ON public.incidents
    REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION public.incident_live_counts_change();
CREATE TRIGGER incident_live_counts_truncate
    AFTER TRUNCATE ON public.incidents
    FOR EACH STATEMENT EXECUTE FUNCTION public.incident_live_counts_change();

-- The rows there are now (the step runs in one transaction, so no change slips
-- between this count and the triggers).
INSERT INTO public.incident_live_counts (type_id, priority_id, live)
    SELECT type_id, priority_id, count(*) FROM public.incidents
     WHERE child_id IS NULL AND delete_date IS NULL
     GROUP BY type_id, priority_id;

-- Statistics of the new columns for the planner at once, not at the next automatic
-- analysis.
ANALYZE public.incidents;

UPDATE public.maintenance SET database_version = 5;
