--
-- Dossiva database, version 3: incident numbers and rights per incident type.
--

-- Incident numbers
ALTER TABLE public.incidents ADD COLUMN "number" integer;

CREATE SEQUENCE public.incidents_number_seq
    AS integer
    INCREMENT BY 1
    START WITH 1
    MINVALUE 1
    MAXVALUE 2147483647
    CACHE 1
    OWNED BY public.incidents."number";

ALTER SEQUENCE public.incidents_number_seq OWNER TO postgres;

-- Number the existing incidents: every revision shares the number of the first one of
-- its chain, and chains are numbered in the order of their first revision's creation.
-- Filling the number changes nothing else, so the revision check stays out of it.
ALTER TABLE public.incidents DISABLE TRIGGER prevent_redundant_update;

DO $$
DECLARE
  rec record;
  next_number integer;
BEGIN
  -- First revisions: no other incident names them as its successor.
  FOR rec IN
    SELECT i.id
      FROM public.incidents i
     WHERE NOT EXISTS (SELECT 1 FROM public.incidents p WHERE p.child_id = i.id)
     ORDER BY i.created_date, i.id
  LOOP
    next_number := nextval('public.incidents_number_seq');
    UPDATE public.incidents
       SET "number" = next_number
     WHERE id IN (SELECT t.id FROM public.get_incident_history_tree(rec.id) t);
  END LOOP;

  -- Whatever is left (a chain without a first revision) in order of creation.
  FOR rec IN
    SELECT i.id
      FROM public.incidents i
     WHERE i."number" IS NULL
     ORDER BY i.created_date, i.id
  LOOP
    SELECT p."number" INTO next_number
      FROM public.incidents p
     WHERE p.child_id = rec.id AND p."number" IS NOT NULL;
    IF next_number IS NULL THEN
      next_number := nextval('public.incidents_number_seq');
    END IF;
    UPDATE public.incidents SET "number" = next_number WHERE id = rec.id;
  END LOOP;
END;
$$;

ALTER TABLE public.incidents ENABLE TRIGGER prevent_redundant_update;

DROP FUNCTION public.priorities_value();

-- Rights per incident type
CREATE TABLE public.incident_types_permissions (
    id uuid NOT NULL,
    incident_type_id uuid NOT NULL,
    user_group_id uuid NOT NULL,
    action integer NOT NULL
);

ALTER TABLE ONLY public.incident_types_permissions
    ADD CONSTRAINT incident_types_permissions_pkey PRIMARY KEY (id, incident_type_id, user_group_id);

ALTER TABLE public.incident_types_permissions
    ADD CONSTRAINT incident_types_permissions_incident_type_id_fkey FOREIGN KEY (incident_type_id)
    REFERENCES public.incident_types(id) ON UPDATE NO ACTION ON DELETE CASCADE NOT VALID;

ALTER TABLE public.incident_types_permissions
    ADD CONSTRAINT incident_types_permissions_user_group_id_fkey FOREIGN KEY (user_group_id)
    REFERENCES public.user_groups(id) ON UPDATE NO ACTION ON DELETE CASCADE NOT VALID;

CREATE INDEX fki_incident_types_permissions_incident_type_id_fkey
    ON public.incident_types_permissions USING btree (incident_type_id);

CREATE INDEX fki_incident_types_permissions_user_group_id_fkey
    ON public.incident_types_permissions USING btree (user_group_id);

CREATE FUNCTION public.admin_id() RETURNS uuid
    LANGUAGE plpgsql IMMUTABLE
    AS $$
BEGIN
  RETURN '7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39'::uuid;
END;
$$;

CREATE FUNCTION public.validate_incident_permissions() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
DECLARE
  required_action integer;
  acting_user uuid;
BEGIN
  IF TG_OP = 'INSERT' THEN
    IF NEW."number" IS NULL OR NEW."number" <= 0 THEN
      required_action := 1;
    ELSE
      required_action := 2;
    END IF;
  ELSIF NEW.delete_date IS NULL THEN
    required_action := 2;
  ELSE
    required_action := 3;
  END IF;

  IF required_action = 3 THEN
    acting_user := NEW.delete_user_id;
  ELSE
    acting_user := NEW.user_id;
  END IF;

  IF acting_user IS DISTINCT FROM public.admin_id() AND NOT EXISTS (
       SELECT 1
         FROM public.incident_types_permissions p
         JOIN public.user_groups_users gu ON gu.group_id = p.user_group_id
        WHERE p.incident_type_id = NEW.type_id
          AND p.action = required_action
          AND gu.user_id = acting_user) THEN
    RAISE EXCEPTION 'User has no rights to % this incident type',
      CASE required_action WHEN 1 THEN 'create' WHEN 2 THEN 'modify' ELSE 'delete' END
      USING ERRCODE = '45001';
  END IF;

  IF required_action = 1 THEN
    NEW."number" := nextval('public.incidents_number_seq');
  END IF;
  RETURN NEW;
END;
$$;

CREATE TRIGGER validate_incident_permissions_trigger
    BEFORE INSERT OR UPDATE ON public.incidents
    FOR EACH ROW
    EXECUTE FUNCTION public.validate_incident_permissions();

CREATE FUNCTION public.validate_incident_attachment_permission() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
DECLARE
  acting_user uuid;
BEGIN
  IF TG_OP = 'INSERT' THEN
    acting_user := NEW.user_added_id;
  ELSE
    acting_user := NEW.user_deleted_id;
  END IF;

  IF acting_user IS DISTINCT FROM public.admin_id() AND NOT EXISTS (
       SELECT 1
         FROM public.incidents i
         JOIN public.incident_types_permissions p ON p.incident_type_id = i.type_id
         JOIN public.user_groups_users gu ON gu.group_id = p.user_group_id
        WHERE i.id = NEW.incident_id
          AND p.action = 2
          AND gu.user_id = acting_user) THEN
    RAISE EXCEPTION 'User has no rights to modify this incident type - Attachment';
  END IF;
  RETURN NEW;
END;
$$;

CREATE TRIGGER validate_incident_attachment_permission_trigger
    BEFORE INSERT OR UPDATE ON public.incident_attachments
    FOR EACH ROW
    EXECUTE FUNCTION public.validate_incident_attachment_permission();

CREATE FUNCTION public.validate_incident_camera_permission() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
DECLARE
  acting_user uuid;
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.delete_user_id IS NOT NULL THEN
    acting_user := NEW.delete_user_id;
  ELSE
    acting_user := NEW.add_user_id;
  END IF;

  IF NOT EXISTS (
       SELECT 1
         FROM public.incidents i
         JOIN public.incident_types_permissions p ON p.incident_type_id = i.type_id
         JOIN public.user_groups_users gu ON gu.group_id = p.user_group_id
        WHERE i.id = NEW.incident_id
          AND p.action = 2
          AND gu.user_id = acting_user) THEN
    RAISE EXCEPTION 'User has no rights to modify this incident type - Camera';
  END IF;
  RETURN NEW;
END;
$$;

CREATE TRIGGER validate_incident_camera_permission_trigger
    BEFORE INSERT OR UPDATE ON public.incident_cameras
    FOR EACH ROW
    EXECUTE FUNCTION public.validate_incident_camera_permission();

-- The incident features go: rights on incidents are now given per incident type.
DELETE FROM public.features WHERE module_id = '6a508e5d-0fc5-46e7-9b6e-39a3985c7330';

UPDATE public.maintenance SET database_version = 3;
