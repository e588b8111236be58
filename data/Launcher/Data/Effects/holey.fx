// holey.fx: a material with holes: the first texture times the vertex
// colour, lit by the device's lights, where texels of low alpha are left
// out (fences, grilles, leaves, flames). Seen from both sides.

float time;
texture tex0;

technique Holey
{
    pass P0
    {
        Lighting = true;
        DiffuseMaterialSource = Color1;
        AmbientMaterialSource = Color1;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        AlphaTestEnable = true;
        AlphaFunc = Greater;
        AlphaRef = 0x80;
        CullMode = None;

        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
    }
}
