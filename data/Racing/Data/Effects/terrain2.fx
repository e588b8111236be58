// terrain2.fx: the ground of a racing level. The level's colour map
// (tex0, stretched once over the whole level by the first texture
// coordinates) lit by the device's lights, then brightened or darkened by
// the tiled detail map (tex1, by the second texture coordinates): the
// detail's mid grey leaves the colour as it is. Fogged like the world.

float time;
texture tex0;
texture tex1;

technique Terrain
{
    pass P0
    {
        Lighting = true;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        CullMode = None;

        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        TexCoordIndex[0] = 0;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;

        Texture[1] = <tex1>;
        ColorOp[1] = Modulate2X;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;
        TexCoordIndex[1] = 1;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = Linear;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;

        ColorOp[2] = Disable;
        AlphaOp[2] = Disable;
    }
}
